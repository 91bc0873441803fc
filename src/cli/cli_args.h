#pragma once

// One level of quillon-cli's command line ("quillon-cli", "read", "logger
// data", "set address"): the options it takes, grouped for its help, parsed
// with QCommandLineParser as the window and the simulator parse theirs, so
// "--name=value" and "--name value" are one, -h/--help prints the level's
// usage and --version the version line on every level. Errors become the
// usage error of the tool: one line on stderr, exit code 2.
//
// It parses with parse(), never process(), and needs no application object:
// decode runs it in the front, which has none.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace cli {

// A word after the command that picks what it does ("identify", "data",
// "address"), with the positional values it takes ("on|off").
struct Subcommand {
    QString name;
    QString synopsis;     // what follows "quillon-cli COMMAND NAME" in its usage
    QString description;  // its paragraph of the help; empty: the command's
    int values = 0;       // positional values after the name
};

class CommandLine {
public:
    // command: the words of the level as its usage and its messages name it
    // ("read"; empty for the tool itself).
    explicit CommandLine(const QString &command);

    // The usage line (what follows "quillon-cli COMMAND", wrapped lines
    // indented to it), the paragraph below it, and a closing note.
    void setUsage(const QString &synopsis, const QString &description);
    void setFooter(const QString &footer) { m_footer = footer; }

    // Options under a heading of the help, in the order given.
    void addOptions(const QString &heading, const QList<QCommandLineOption> &options);
    // Lines of the help that are no options (a list of commands).
    void addHelpSection(const QString &heading, const QList<std::pair<QString, QString>> &entries);
    // Positional values the level takes (without subcommands); -1: any number.
    void setPositionalLimit(int limit) { m_positionalLimit = limit; }
    // The first option-less argument ends the options of this level; the
    // rest is handed on as it is (the tool's level, before the command).
    void stopAtFirstPositional();
    // The words after the command; the first positional argument names one.
    void setSubcommands(const QList<Subcommand> &subcommands);

    // Parses args (without program and command names). Nothing when the
    // command is to run; else its exit code, the help or the version printed
    // (0) or the usage error told (2). An empty args list with subcommands
    // prints the help and gives 2.
    std::optional<int> parse(const QStringList &args);

    bool isSet(const QString &name) const { return m_parser.isSet(name); }
    QString value(const QString &name) const { return m_parser.value(name); }
    QStringList values(const QString &name) const { return m_parser.values(name); }
    // The positional values: after the subcommand's name when there is one.
    QStringList positional() const;
    // The subcommand given (after a successful parse with subcommands).
    const Subcommand &subcommand() const { return *m_chosen; }
    // Of the options named, the one given last (--snd-nke or --no-snd-nke);
    // empty when none was given.
    QString lastOf(const QStringList &names) const;

    // The words of the level ("fw2 identify" once it is chosen).
    const QString &command() const { return m_command; }
    // Refuses bad usage for this level: "command: message" on stderr; ExitUsage.
    int usageError(const QString &message) const;
    // The help of this level (of the subcommand when one is chosen).
    void printHelp() const;

private:
    struct Section {
        QString heading;
        QList<std::pair<QString, QString>> entries;
    };
    QString unknownOptionText(const QStringList &args) const;

    QCommandLineParser m_parser;
    QString m_command;
    QString m_synopsis, m_description, m_footer;
    QList<Section> m_sections;
    QStringList m_valueOptions;  // the names of the options that take a value
    QList<Subcommand> m_subcommands;
    const Subcommand *m_chosen = nullptr;
    int m_positionalLimit = 0;
};

}  // namespace cli
