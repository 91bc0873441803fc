// quillon-cli decode: decodes RSP_UD long frames given in hexadecimal, as
// arguments or one frame a line on stdin, into the header and record dumps
// of the output window or, with --json, into the telegram JSON shape.

#include "cli/cli_common.h"

#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_json.h"

#include <QFile>
#include <cstdio>

namespace cli {

namespace {

void printDecodeHelp()
{
    out() << "Usage: quillon-cli decode [--json] [HEX...]\n\n"
          << "Decodes RSP_UD long frames given as arguments, or one frame per line on stdin\n"
          << "when no frame is given (blanks between bytes optional, lines starting with #\n"
          << "ignored).\n\n"
          << "Options:\n"
          << "  --json    one JSON document {\"telegrams\":[...]} instead of the dumps\n"
          << "  --help    this text\n";
    out().flush();
}

}  // namespace

int runDecode(const QStringList &args)
{
    bool json = false;
    QStringList inputs;
    for (const QString &a : args) {
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            printDecodeHelp();
            return ExitOk;
        }
        if (a == QLatin1String("--json"))
            json = true;
        else if (a.startsWith(QLatin1String("--")))
            return usageError(QStringLiteral("decode: unknown option '%1'").arg(a));
        else
            inputs << a;
    }
    const bool fromStdin = inputs.isEmpty();
    if (fromStdin) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return failure(QStringLiteral("decode: cannot read stdin"));
        const QByteArray bytes = in.readAll();
        // A read that failed (stdin a directory, an I/O error) is no empty input.
        if (in.error() != QFileDevice::NoError)
            return failure(QStringLiteral("decode: cannot read stdin: %1").arg(in.errorString()));
        const QString text = QString::fromUtf8(bytes);
        inputs = text.split(QLatin1Char('\n'));
    }

    QList<QByteArray> frames;
    int lineNo = 0;
    for (const QString &raw : inputs) {
        ++lineNo;
        const QString line = raw.trimmed();
        if (fromStdin && (line.isEmpty() || line.startsWith(QLatin1Char('#'))))
            continue;
        QByteArray frame;
        if (!HexToBytes(line, frame) || frame.isEmpty())
            return usageError(fromStdin ? QStringLiteral("decode: line %1 is not a frame in hexadecimal").arg(lineNo)
                                        : QStringLiteral("decode: '%1' is not a frame in hexadecimal").arg(line));
        frames << frame;
    }
    if (frames.isEmpty())
        return usageError(QStringLiteral("decode: no frame given"));

    QList<TDecodedTelegram> telegrams;
    telegrams.reserve(frames.size());
    for (const QByteArray &f : frames)
        telegrams << DecodeTelegram(f);

    if (json) {
        const QByteArray doc = TelegramsJson(telegrams);
        out().flush();
        std::fwrite(doc.constData(), 1, size_t(doc.size()), stdout);
        std::fflush(stdout);
    } else {
        for (qsizetype i = 0; i < telegrams.size(); ++i) {
            const TDecodedTelegram &t = telegrams.at(i);
            if (i)
                out() << '\n';
            if (t.HeaderValid)
                for (const QString &l : HeaderDumpLines(t.Header, t.Frame.Structure(), t.Frame.Address))
                    out() << l << '\n';
            if (t.HeaderValid)
                for (const QString &l : RecordDumpLines(t.Records, t.Frame.Structure()))
                    out() << l << '\n';
        }
        out().flush();
    }

    bool failed = false;
    for (qsizetype i = 0; i < telegrams.size(); ++i) {
        const TDecodedTelegram &t = telegrams.at(i);
        if (t.Error.isEmpty())
            continue;
        failed = true;
        err() << (telegrams.size() > 1 ? QStringLiteral("Frame %1: ").arg(i + 1) : QString()) << t.Error << Qt::endl;
    }
    return failed ? ExitFailed : ExitOk;
}

}  // namespace cli
