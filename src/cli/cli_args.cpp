// The command line of one level of quillon-cli on QCommandLineParser, and
// its help.

#include "cli/cli_args.h"

#include "cli/cli_common.h"
#include "transport/un_version.h"

#include <algorithm>

namespace cli {

namespace {

// Held in one place because the constructor registers the option and parse() asks for it by the
// same name.
const QString &helpName()
{
    static const QString name = QStringLiteral("help");
    return name;
}

const QString &versionName()
{
    static const QString name = QStringLiteral("version");
    return name;
}

// "-h, --help" or "--port P": an option as the help shows it.
QString optionText(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &n : option.names())
        names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += QLatin1Char(' ') + option.valueName();
    return text;
}

}  // namespace

// Help and version go straight to the parser and not through addOptions(), so they are in no
// section; printHelp() adds their lines itself.
CommandLine::CommandLine(const QString &command) : m_command(command)
{
    // The same spellings as the window and the simulator take.
    m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), helpName()}));
    m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("v"), versionName()}));
}

void CommandLine::setUsage(const QString &synopsis, const QString &description)
{
    m_synopsis = synopsis;
    m_description = description;
}

// Each call makes one section of the help and registers its options with the parser.
void CommandLine::addOptions(const QString &heading, const QList<QCommandLineOption> &options)
{
    Section section{heading, {}};
    for (const QCommandLineOption &o : options) {
        m_parser.addOption(o);
        // Keeps every spelling, short and long, so that parse() can recognise an option whose
        // value is missing however it was typed.
        if (!o.valueName().isEmpty())
            m_valueOptions += o.names();
        // A hidden option is still parsed; it only gets no line in the help.
        if (!(o.flags() & QCommandLineOption::HiddenFromHelp))
            section.entries.append({optionText(o), o.description()});
    }
    m_sections.append(section);
}

// These lines are only printed; the parser learns nothing from them.
void CommandLine::addHelpSection(const QString &heading, const QList<std::pair<QString, QString>> &entries)
{
    m_sections.append(Section{heading, entries});
}

void CommandLine::stopAtFirstPositional()
{
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // How many words follow is up to the next level, so no limit applies. A later
    // setPositionalLimit() would bring one back.
    m_positionalLimit = -1;
}

// Call this before parse() and not after it: m_chosen points into this list and would dangle once
// the list is replaced.
void CommandLine::setSubcommands(const QList<Subcommand> &subcommands)
{
    m_subcommands = subcommands;
}

// Gives the first typed word that holds an unknown option, or an empty text when the parse failed
// for another reason.
QString CommandLine::unknownOptionText(const QStringList &args) const
{
    const QStringList unknown = m_parser.unknownOptionNames();
    if (unknown.isEmpty())
        return {};
    // The argument as it was typed: "-x9" names the whole word, not its 'x'.
    for (const QString &a : args) {
        // What follows a bare "--" is positional, even with a leading dash.
        if (a == QLatin1String("--"))
            break;
        if (a.startsWith(QLatin1String("--"))) {
            // Cuts off an attached value: "--prot=3" is looked up and reported as "prot".
            const QString name = a.mid(2).section(QLatin1Char('='), 0, 0);
            if (unknown.contains(name))
                return QStringLiteral("--") + name;
        } else if (a.size() > 1 && a.startsWith(QLatin1Char('-'))) {
            for (const QChar c : QStringView(a).mid(1))
                if (unknown.contains(QString(c)))
                    return a;
        }
    }
    // Used when no typed word could be matched to an unknown name.
    return (unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown.first();
}

// Parse errors come first, so a bad option beside --help is still an error. Help and version come
// before the checks of the positional values, so they work with the subcommand missing.
std::optional<int> CommandLine::parse(const QStringList &args)
{
    if (args.isEmpty() && !m_subcommands.isEmpty()) {
        printHelp();
        return ExitUsage;
    }
    // The parser skips the first entry as the program name, so one is put in front of the
    // arguments.
    if (!m_parser.parse(QStringList{QStringLiteral("quillon-cli")} + args)) {
        if (const QString unknown = unknownOptionText(args); !unknown.isEmpty())
            return usageError(QStringLiteral("unknown option '%1'").arg(unknown));
        // A value is missing only after the last argument, an option that takes one.
        const QString last = args.isEmpty() ? QString() : args.last();
        const QString name = last.startsWith(QLatin1String("--")) ? last.mid(2) : last.mid(1);
        if (last.startsWith(QLatin1Char('-')) && m_valueOptions.contains(name))
            return usageError(QStringLiteral("%1 needs a value").arg(last));
        // Fits the parser's own sentence to the tool's messages: no full stop at the end, a small
        // letter at the start.
        QString text = m_parser.errorText();
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        if (!text.isEmpty())
            text[0] = text[0].toLower();
        return usageError(text);
    }
    const QStringList given = m_parser.positionalArguments();
    // An unknown word leaves m_chosen null here and is reported only after help and version have
    // been handled.
    if (!m_subcommands.isEmpty() && !given.isEmpty()) {
        for (const Subcommand &s : m_subcommands)
            if (given.first() == s.name)
                m_chosen = &s;
    }
    if (m_parser.isSet(helpName())) {
        // The usual place that adds the subcommand's name comes further down and is not reached on
        // this path.
        if (m_chosen)
            m_command += QLatin1Char(' ') + m_chosen->name;
        printHelp();
        return ExitOk;
    }
    if (m_parser.isSet(versionName())) {
        out() << ProgramVersionText("quillon-cli");
        out().flush();
        return ExitOk;
    }
    int limit = m_positionalLimit;
    if (!m_subcommands.isEmpty()) {
        QStringList names;
        for (const Subcommand &s : m_subcommands)
            names << s.name;
        // Up to three names are spelled out, as in "a, b or c"; from four on the message points to
        // the help.
        const QString choice = names.size() <= 3
                                   ? names.mid(0, names.size() - 1).join(QStringLiteral(", ")) +
                                         (names.size() > 1 ? QStringLiteral(" or ") : QString()) + names.last()
                                   : QStringLiteral("see quillon-cli %1 --help").arg(m_command);
        if (given.isEmpty())
            return usageError(QStringLiteral("what to do is missing (%1)").arg(choice));
        if (!m_chosen)
            return usageError(QStringLiteral("unknown command '%1' (%2)").arg(given.first(), choice));
        m_command += QLatin1Char(' ') + m_chosen->name;
        // The subcommand's own count replaces the limit of the level.
        limit = m_chosen->values;
    }
    const QStringList values = positional();
    // Names the first value too many: with a limit of 1 and two values given, the second.
    if (limit >= 0 && values.size() > limit)
        return usageError(QStringLiteral("unexpected argument '%1'").arg(values.at(limit)));
    return std::nullopt;
}

QStringList CommandLine::positional() const
{
    QStringList values = m_parser.positionalArguments();
    // m_chosen is set only when the first positional argument matched a name, so there is an entry
    // to remove.
    if (m_chosen)
        values.removeFirst();
    return values;
}

// Walks the options backwards in the order they were typed. They are listed as spelled on the
// command line, so names must hold each spelling that should count.
QString CommandLine::lastOf(const QStringList &names) const
{
    const QStringList given = m_parser.optionNames();
    for (auto it = given.crbegin(); it != given.crend(); ++it)
        if (names.contains(*it))
            return *it;
    return {};
}

int CommandLine::usageError(const QString &message) const
{
    return cli::usageError(m_command.isEmpty() ? message : m_command + QStringLiteral(": ") + message);
}

void CommandLine::printHelp() const
{
    auto &o = out();
    const QString head = QStringLiteral("Usage: quillon-cli ") + (m_command.isEmpty() ? QString() : m_command + QLatin1Char(' '));
    const QString synopsis = m_chosen ? m_chosen->synopsis : m_synopsis;
    // Wrapped lines of the usage stand under its first word.
    o << head << QString(synopsis).replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(head.size(), QLatin1Char(' ')))
      << '\n';
    // A subcommand without a description of its own shows that of the level.
    const QString description = m_chosen && !m_chosen->description.isEmpty() ? m_chosen->description : m_description;
    if (!description.isEmpty())
        o << '\n' << description << '\n';

    // A copy, so that the general options are not added to the member and printed twice by a
    // second call.
    QList<Section> sections = m_sections;
    sections.append(Section{QStringLiteral("General options"),
                            {{QStringLiteral("-h, --help"), QStringLiteral("show this help")},
                             {QStringLiteral("-v, --version"), QStringLiteral("show the version of the tool and of Qt")}}});
    // One column for the texts of all sections; a longer option stands on a line of its own.
    constexpr qsizetype kWidest = 26;
    // Only entries of up to kWidest characters widen the column, so one long option does not push
    // all texts to the right.
    qsizetype width = 0;
    for (const Section &s : std::as_const(sections))
        for (const auto &e : s.entries)
            if (e.first.size() <= kWidest)
                width = std::max(width, e.first.size());
    // Two leading spaces plus the padding of width + 3 below: with a width of 10 the texts start
    // after 15 characters in both forms.
    const QString indent(width + 5, QLatin1Char(' '));
    for (const Section &s : std::as_const(sections)) {
        // A section whose options are all hidden would otherwise leave a bare heading.
        if (s.entries.isEmpty())
            continue;
        o << '\n' << s.heading << ":\n";
        for (const auto &[left, text] : s.entries) {
            // Further lines of a text are indented to the same column as its first.
            const QString body = QString(text).replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
            if (left.size() > width)
                o << "  " << left << '\n' << indent << body << '\n';
            else
                o << "  " << left.leftJustified(width + 3) << body << '\n';
        }
    }
    if (!m_footer.isEmpty())
        o << '\n' << m_footer << '\n';
    o.flush();
}

}  // namespace cli
