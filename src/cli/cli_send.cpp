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

// Each value selects one way of waiting in runSend; only Long also has the reply decoded.
enum class Expect { Long, Ack, None };

// Gives the bytes as capital hex pairs with blanks between them, such as "10 5B 01"; no bytes give
// an empty text.
QString spacedHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

}  // namespace

int runSend(const QStringList &args)
{
    CommandLine commandLine(QStringLiteral("send"));
    commandLine.setUsage(QStringLiteral("--baud B --hex FRAME [--expect long|ack|none] [--parity E|N|O]\n"
                                        "[line options]"),
                         QStringLiteral("Sends one frame as given and prints what came back."));
    commandLine.addOptions(
        QStringLiteral("Send options"),
        {QCommandLineOption(QStringLiteral("baud"), QStringLiteral("baud rate of the line"), QStringLiteral("B")),
         QCommandLineOption(QStringLiteral("hex"),
                            QStringLiteral("the bytes to send in hexadecimal (blanks between bytes allowed)"),
                            QStringLiteral("FRAME")),
         QCommandLineOption(QStringLiteral("expect"),
                            QStringLiteral("long: wait for a long frame (default for REQ_UD1/REQ_UD2),\n"
                                           "ack: wait for E5h (default otherwise), none: listen for the reply time"),
                            QStringLiteral("WHAT")),
         QCommandLineOption(QStringLiteral("parity"), QStringLiteral("parity of the line: E (default), N or O"),
                            QStringLiteral("P"))});
    addLineOptions(commandLine);
    if (const auto exit = commandLine.parse(args))
        return *exit;
    LineOptions line;
    if (const QString error = readLineOptions(commandLine, line); !error.isEmpty())
        return commandLine.usageError(error);
    if (!commandLine.isSet(QStringLiteral("baud")) || !commandLine.isSet(QStringLiteral("hex")))
        return commandLine.usageError(QStringLiteral("--baud and --hex are required"));
    const QString baudText = commandLine.value(QStringLiteral("baud"));
    const std::optional<int> baud = parseInt(baudText, 1, 256000);
    if (!baud || std::find(TSerialCommunicator::kBaudRates.begin(), TSerialCommunicator::kBaudRates.end(), *baud) ==
                     TSerialCommunicator::kBaudRates.end())
        return commandLine.usageError(QStringLiteral("--baud: '%1' is no supported baud rate").arg(baudText));
    std::optional<QByteArray> frame;
    {
        const QString hex = commandLine.value(QStringLiteral("hex"));
        QByteArray bytes;
        // A text that converts to no bytes at all is refused too, so the code below always has at
        // least one byte to send.
        if (!HexToBytes(hex, bytes) || bytes.isEmpty())
            return commandLine.usageError(QStringLiteral("--hex: '%1' is no frame in hexadecimal").arg(hex));
        frame = bytes;
    }
    // Stays without a value when --expect is missing; the frame itself then decides further down.
    std::optional<Expect> expect;
    if (commandLine.isSet(QStringLiteral("expect"))) {
        const QString value = commandLine.value(QStringLiteral("expect"));
        if (value == QLatin1String("long"))
            expect = Expect::Long;
        else if (value == QLatin1String("ack"))
            expect = Expect::Ack;
        else if (value == QLatin1String("none"))
            expect = Expect::None;
        else
            return commandLine.usageError(QStringLiteral("--expect: '%1' is not long, ack or none").arg(value));
    }
    QChar parity = QLatin1Char('E');
    if (commandLine.isSet(QStringLiteral("parity"))) {
        const QString value = commandLine.value(QStringLiteral("parity"));
        // The whole value is compared, so "Even" is refused and taking the first character below
        // loses nothing.
        if (value != QLatin1String("E") && value != QLatin1String("N") && value != QLatin1String("O"))
            return commandLine.usageError(QStringLiteral("--parity: '%1' is not E, N or O").arg(value));
        parity = value.at(0);
    }
    // A request is a short frame of 5 bytes, told by the function bits of its control byte. The
    // mask 0Eh drops the lowest bit and the upper half: 5Ah, 5Bh and 7Bh all give 0Ah and wait for
    // a long frame, while 40h gives 0 and waits for the acknowledge.
    if (!expect) {
        // A request for user data expects a long frame, anything else an acknowledge.
        const bool request = frame->size() == 5 && uint8_t(frame->at(0)) == mbus::kShortStart &&
                             (uint8_t(frame->at(1)) & 0x0E) == 0x0A;
        expect = request ? Expect::Long : Expect::Ack;
    }

    // Built only once the frame, rate, parity and kind of reply are settled, so a usage error
    // never gets as far as the port.
    LineSession session(line);
    session.warnShortReplyWindow({*baud});
    TFormCommunication &form = session.form();
    form.EnsurePortOpen();
    form.ApplyTimingOptions();
    form.SetBaudRate(*baud);
    TSerialCommunicator &com = form.Communicator();
    com.SetParity(parity);
    com.SourceName = MbusSlaveName();
    const int sent = int(frame->size());
    // The calls below take this buffer as the bytes to send and leave the answer in it. The copy
    // keeps the frame itself unchanged for the output.
    QByteArray reply = *frame;
    // A password record never reaches the frame log, as in every telegram the tool sends.
    const TLogMask mask{PasswordRecordSpan(*frame), {}};
    switch (*expect) {
    case Expect::Long:
        // The time allowed covers a reply of 261 bytes, the largest long frame: 4 bytes of head,
        // up to 255 counted by the length field, the checksum and the stop byte.
        com.TotalTimeout = com.ReplyTime(sent, 261);
        com.Transmit(reply, IsLongFrameComplete, mask);
        break;
    case Expect::Ack:
        // An acknowledge is a single byte, so the time allowed is that for a reply of one byte.
        com.TotalTimeout = com.ReplyTime(sent, 1);
        com.TransmitUntilAnyOf(reply, MakeByteSet({mbus::kAck}), mask);
        break;
    case Expect::None:
        // Listen gets its time as an argument instead of through TotalTimeout, and no condition
        // that would mark a reply as complete.
        com.Listen(reply, com.ReplyTime(sent, 1), mask);
        break;
    }

    // Only a reply awaited as a long frame is decoded; an acknowledge or bytes merely listened for
    // are shown in hex and no more.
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
        // The document is written through stdio, past the stream behind out(). Flushing that
        // stream first keeps earlier text ahead of the document.
        out().flush();
        std::fwrite(doc.data(), 1, size_t(doc.size()), stdout);
        std::fflush(stdout);
        return ExitOk;
    }
    // The raw bytes are printed before any decoding, so they can be seen even when the reply makes
    // no valid telegram.
    out() << (reply.isEmpty() ? QStringLiteral("(no reply)") : spacedHex(reply)) << '\n';
    if (longFrame) {
        const TDecodedTelegram t = DecodeTelegram(reply);
        // The records are dumped only under a valid header; without one, the hex line and the
        // error below are all there is.
        if (t.HeaderValid) {
            for (const QString &l : HeaderDumpLines(t.Header, t.Frame.Structure(), t.Frame.Address))
                out() << l << '\n';
            for (const QString &l : RecordDumpLines(t.Records, t.Frame.Structure()))
                out() << l << '\n';
        }
        out().flush();
        // Judged after the dump, so whatever could be decoded is printed and flushed before the
        // error ends the command.
        if (!t.Error.isEmpty())
            return failure(t.Error);
    }
    out().flush();
    return ExitOk;
}

}  // namespace cli
