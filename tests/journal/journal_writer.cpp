// Writes entries into a change journal from a process of its own, so that a
// test can run several writers at once:
//   journal_writer LOCAL_FILE SERVER_URL|- COUNT TAG
// Exit 0 when every entry was stored.
#include "journal/un_journal.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    try {
        const TJournalServer server =
            args[2] == QLatin1String("-") ? TJournalServer{} : ParseJournalServerUrl(args[2]);
        TJournal journal(args[1], server);
        const int count = args[3].toInt();
        for (int i = 0; i < count; ++i) {
            TJournalEntry e;
            e.Operator = args[4];
            e.Command = 1;
            e.Caption = QStringLiteral("Set primary MBus address");
            e.NewValue = QString::number(i);
            e.Outcome = TJournalOutcome::Confirmed;
            journal.Append(e);
        }
        if (!server.IsSet())
            return 0;
        journal.Upload();
    } catch (const EJournalException &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
