// quillon-cli types [--json]: the meter-type table, so that a script or a
// technician can find the number --type takes and what each type offers.

#include "cli/cli_args.h"
#include "cli/cli_common.h"

#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_MeterType.h"
#include "operations/un_commands.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

namespace cli {

namespace {

// Prints the table of meter types, as aligned text or as one JSON document. One pass over the type
// ids builds both forms side by side and gathers the command numbers in use; a second pass over
// those numbers adds the captions. CommandNumbers turns a row's comma list into integers, and
// runTypes drops those without a caption. Nothing is printed until both passes are done, and the
// json flag then picks the form.
struct cli_types {
    Q_DECLARE_TR_FUNCTIONS(cli_types)
};

// The command numbers of a type's row, in the row's order, without its blanks.
QList<int> CommandNumbers(const TMeterCommParams &row)
{
    QList<int> numbers;
    for (const QString &item : SplitCommaText(row.CommandList)) {
        // A blank or non-numeric item fails toInt and is skipped, so "1, x, 8" gives 1 and 8.
        // Order and duplicates are kept.
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (ok)
            numbers << n;
    }
    return numbers;
}

}  // namespace

int runTypes(const QStringList &args)
{
    CommandLine commandLine(QStringLiteral("types"));
    commandLine.setUsage(QStringLiteral("[--json]"),
                         QStringLiteral("Lists the meter types: the number --type takes, the name, the baud rate of the\n"
                                        "type's row and the numbers of the commands the type offers (as its\n"
                                        "row in the window's commands panel), followed by the\n"
                                        "captions of those commands. Meter commands detect the type from the meter's\n"
                                        "identification; --type overrides it. Types marked \"hidden\" are not in the\n"
                                        "window's supported list."));
    commandLine.addOptions(QStringLiteral("Options"),
                           {QCommandLineOption(QStringLiteral("json"),
                                               QStringLiteral("one JSON document: {\"types\":[{\"number\", \"name\",\n"
                                                              "\"internal_name\", \"baud\", \"hidden\", \"commands\":[...]}],\n"
                                                              "\"commands\":[{\"number\", \"caption\"}]}"))});
    if (const auto exit = commandLine.parse(args))
        return *exit;
    const bool json = commandLine.isSet(QStringLiteral("json"));

    QJsonArray types;
    std::set<int> used;
    QStringList lines;
    // The counter is eight bits wide, so the loop ends only while MeterTypeCount is at most 255.
    for (uint8_t id = 0; id < MeterTypeCount; ++id) {
        const TMeterCommParams row = MeterTypeParams(id);
        const QList<int> numbers = CommandNumbers(row);
        QJsonArray commands;
        QStringList texts;
        for (int n : numbers) {
            // A number the commands panel has no command for is not offered.
            if (CommandCaption(n).isEmpty())
                continue;
            commands.append(n);
            texts << QString::number(n);
            // Recorded after the caption check, so every number listed for a type also gets a
            // caption below.
            used.insert(n);
        }
        types.append(QJsonObject{{QStringLiteral("number"), id},
                                 {QStringLiteral("name"), DisplayName(id)},
                                 {QStringLiteral("internal_name"), row.InternalName},
                                 {QStringLiteral("baud"), row.Baud},
                                 {QStringLiteral("hidden"), IsHiddenType(id)},
                                 {QStringLiteral("commands"), commands}});
        // The negative width pads the name on the right to 26 characters, which keeps the baud
        // column aligned; longer names are not cut.
        lines << QStringLiteral("%1  %2 %3 baud  %4%5")
                     .arg(id, 2)
                     .arg(DisplayName(id), -26)
                     .arg(row.Baud, 4)
                     .arg(texts.join(QLatin1Char(',')),
                          IsHiddenType(id) ? QStringLiteral("  (%1)").arg(cli_types::tr("hidden")) : QString());
    }
    QJsonArray captions;
    // The set yields each number once and in ascending order, however many types share it.
    for (int n : used) {
        const QString caption = CommandCaption(n);
        captions.append(QJsonObject{{QStringLiteral("number"), n}, {QStringLiteral("caption"), caption}});
        // Each type added exactly one line, so the sizes match only before the first caption. With
        // 20 types the heading and caption bring 20 to 23, and the test fails from then on.
        // Without any commands there is no heading.
        if (lines.size() == MeterTypeCount)
            lines << QString() << cli_types::tr("Commands:");
        lines << QStringLiteral("%1  %2").arg(n, 3).arg(caption);
    }

    if (json) {
        const QJsonObject doc{{QStringLiteral("types"), types}, {QStringLiteral("commands"), captions}};
        putText(QJsonDocument(doc).toJson(QJsonDocument::Compact).toStdString() + '\n');
    } else {
        for (const QString &l : std::as_const(lines))
            out() << l << '\n';
    }
    return ExitOk;
}

}  // namespace cli
