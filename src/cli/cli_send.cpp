// quillon-cli send: sends one raw frame and prints what came back, the
// technician's escape hatch for what no command covers.

#include "cli/cli_common.h"
#include "cli/cli_line.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_json.h"

#include <QCoreApplication>
#include <cstdio>

namespace cli {

namespace {

enum class Expect { Long, Ack, None };

void printSendHelp()
{
    out() << "Usage: quillon-cli send --baud B --hex FRAME [--expect long|ack|none] [--parity E|N|O]\n"
          << "                        [line options]\n\n"
          << "Sends one frame as given and prints what came back.\n\n"
          << "  --baud B        baud rate of the line\n"
          << "  --hex FRAME     the bytes to send in hexadecimal (blanks between bytes allowed)\n"
          << "  --expect WHAT   long: wait for a long frame (default for REQ_UD1/REQ_UD2),\n"
          << "                  ack: wait for E5h (default otherwise), none: listen for the reply time\n"
          << "  --parity P      parity of the line: E (default), N or O\n\n"
          << lineOptionsHelp();
    out().flush();
}

QString spacedHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

}  // namespace

int runSend(const QStringList &args)
{
    LineOptions line;
    std::optional<int> baud;
    std::optional<QByteArray> frame;
    std::optional<Expect> expect;
    QChar parity = QLatin1Char('E');
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            printSendHelp();
            return ExitOk;
        }
        QString error;
        const OptionParse p = parseLineOption(args, i, line, error);
        if (p == OptionParse::Bad)
            return usageError(QStringLiteral("send: ") + error);
        if (p == OptionParse::Taken)
            continue;
        const auto v = a.startsWith(QLatin1String("--")) ? takeValue(args, i) : std::nullopt;
        const QString value = v.value_or(QString());
        if (a == QLatin1String("--baud")) {
            baud = parseInt(value, 1, 256000);
            if (!baud || std::find(TSerialCommunicator::kBaudRates.begin(), TSerialCommunicator::kBaudRates.end(),
                                   *baud) == TSerialCommunicator::kBaudRates.end())
                return usageError(QStringLiteral("send: --baud: '%1' is no supported baud rate").arg(value));
        } else if (a == QLatin1String("--hex")) {
            QByteArray bytes;
            if (!HexToBytes(value, bytes) || bytes.isEmpty())
                return usageError(QStringLiteral("send: --hex: '%1' is no frame in hexadecimal").arg(value));
            frame = bytes;
        } else if (a == QLatin1String("--expect")) {
            if (value == QLatin1String("long"))
                expect = Expect::Long;
            else if (value == QLatin1String("ack"))
                expect = Expect::Ack;
            else if (value == QLatin1String("none"))
                expect = Expect::None;
            else
                return usageError(QStringLiteral("send: --expect: '%1' is not long, ack or none").arg(value));
        } else if (a == QLatin1String("--parity")) {
            if (value != QLatin1String("E") && value != QLatin1String("N") && value != QLatin1String("O"))
                return usageError(QStringLiteral("send: --parity: '%1' is not E, N or O").arg(value));
            parity = value.at(0);
        } else {
            return usageError(QStringLiteral("send: unknown option '%1'").arg(a));
        }
    }
    if (!baud || !frame)
        return usageError(QStringLiteral("send: --baud and --hex are required"));
    if (!expect) {
        // A request for user data expects a long frame, anything else an acknowledge.
        const bool request = frame->size() == 5 && uint8_t(frame->at(0)) == mbus::kShortStart &&
                             (uint8_t(frame->at(1)) & 0x0E) == 0x0A;
        expect = request ? Expect::Long : Expect::Ack;
    }

    LineSession session(line);
    session.warnShortReplyWindow({*baud});
    TFormCommunication &form = session.form();
    form.EnsurePortOpen();
    form.ApplyTimingOptions();
    form.SetBaudRate(*baud);
    TSerialCommunicator &com = form.Communicator();
    com.SetParity(parity);
    com.SourceName = QCoreApplication::translate("un_mbusp", "M-Bus slave");
    const int sent = int(frame->size());
    QByteArray reply = *frame;
    // A password record never reaches the frame log, as in every telegram the tool sends.
    const TLogMask mask{PasswordRecordSpan(*frame), {}};
    switch (*expect) {
    case Expect::Long:
        com.TotalTimeout = com.ReplyTime(sent, 261);
        com.Transmit(reply, IsLongFrameComplete, mask);
        break;
    case Expect::Ack:
        com.TotalTimeout = com.ReplyTime(sent, 1);
        com.TransmitUntilAnyOf(reply, MakeByteSet({mbus::kAck}), mask);
        break;
    case Expect::None:
        com.Listen(reply, com.ReplyTime(sent, 1), mask);
        break;
    }

    const bool longFrame = *expect == Expect::Long;
    if (line.json) {
        std::string doc = std::string() + "{\"sent\":";
        AppendJsonString(doc, spacedHex(*frame));
        doc += ",\"reply\":";
        AppendJsonString(doc, spacedHex(reply));
        if (longFrame) {
            doc += ",\"telegram\":";
            AppendTelegramJson(doc, DecodeTelegram(reply));
        }
        doc += "}\n";
        out().flush();
        std::fwrite(doc.data(), 1, size_t(doc.size()), stdout);
        std::fflush(stdout);
        return ExitOk;
    }
    out() << (reply.isEmpty() ? QStringLiteral("(no reply)") : spacedHex(reply)) << '\n';
    if (longFrame) {
        const TDecodedTelegram t = DecodeTelegram(reply);
        if (t.HeaderValid) {
            for (const QString &l : HeaderDumpLines(t.Header, t.Frame.Structure(), t.Frame.Address))
                out() << l << '\n';
            for (const QString &l : RecordDumpLines(t.Records, t.Frame.Structure()))
                out() << l << '\n';
        }
        out().flush();
        if (!t.Error.isEmpty())
            return failure(t.Error);
    }
    out().flush();
    return ExitOk;
}

}  // namespace cli
