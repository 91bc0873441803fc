#include "mbus/un_mbusp.h"

#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"
#include "transport/un_restore.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("un_mbusp", text); }

const TByteSet &ackSet()
{
    static const TByteSet set = MakeByteSet({mbus::kAck});
    return set;
}

}  // namespace

TCommunicator &TMbusProtocol::Com() const
{
    if (!Communicator)
        throw EQuillonException(tr("Communicator not assigned."));
    return *Communicator;
}

void TMbusProtocol::Log(const QString &text, TLogColour colour) const { Com().Log(text, colour); }

void TMbusProtocol::CheckCancel()
{
    TCommunicator &com = Com();
    if (com.IsCancelled())
        com.RaiseError(tr("Communication terminated by the user."), TErrorSetUp::Without);
}

bool TMbusProtocol::ReqUD2Exchange()
{
    Response = Request;
    Com().Transmit(Response, IsLongFrameComplete, ExchangeMask);
    return true;
}

bool TMbusProtocol::ReqUD2OrAckExchange()
{
    Response = Request;
    Com().Transmit(
        Response,
        [](const QByteArray &r) {
            return IsLongFrameComplete(r) || (r.size() == 1 && uint8_t(r.at(0)) == mbus::kAck);
        },
        ExchangeMask);
    return true;
}

bool TMbusProtocol::AckExchange()
{
    Response = Request;
    Com().TransmitUntilAnyOf(Response, ackSet(), ExchangeMask);
    return true;
}

bool TMbusProtocol::AckOrNakExchange()
{
    static const TByteSet ackOrNak = MakeByteSet({0xA2, mbus::kAck});
    Response = Request;
    Com().TransmitUntilAnyOf(Response, ackOrNak, ExchangeMask);
    return true;
}

void TMbusProtocol::ExecuteWithRetries(const QString &label, TExchange exchange)
{
    TCommunicator &com = Com();
    for (int attempt = 1; attempt <= RetryCount; ++attempt) {
        CheckCancel();
        if (!label.isEmpty())
            Log(attempt == 1 ? label : QStringLiteral("%1 (%2)").arg(label).arg(attempt));
        try {
            if ((this->*exchange)())
                return;
        } catch (...) {
            if (com.IsCancelled() || attempt >= RetryCount)
                throw;
        }
    }
}

void TMbusProtocol::SendAcknowledged(const QByteArray &frame, uint8_t address, const TLogMask &mask)
{
    TCommunicator &com = Com();
    com.TotalTimeout = com.ReplyTime(int(frame.size()), 1);
    const bool broadcast = address == mbus::AddrBroadcast;
    const bool raiseBefore = com.RaiseOnTimeout;
    if (broadcast)
        com.RaiseOnTimeout = false;
    TRestore<bool> restore(com.RaiseOnTimeout, broadcast ? true : raiseBefore);
    QByteArray bytes = frame;
    com.TransmitUntilAnyOf(bytes, ackSet(), mask);
    Response = bytes;
}

void TMbusProtocol::Select(const TTelegramHeader &secondaryAddress)
{
    Request = BuildSndUD(mbus::AddrSelected, mbus::CI_SELECT, SecondaryAddressBytes(secondaryAddress));
    Com().TotalTimeout = Com().ReplyTime(17, 1);
    ExecuteWithRetries(tr("Secondary address selection..."), &TMbusProtocol::AckExchange);
}

void TMbusProtocol::Deselect()
{
    try {
        TCommunicator &com = Com();
        QByteArray frame = BuildSndNke(mbus::AddrSelected);
        com.TotalTimeout = com.ReplyTime(5, 1);
        com.TransmitUntilAnyOf(frame, ackSet());
    } catch (...) {
        // Deselection is clean-up: it must never turn a result into a failure.
    }
}

namespace {

// Shared failure handling of the probes: a cancel goes on, a line failure
// (already logged by the line) and any other failure (logged here) give the
// fallback result.
template <typename Probe>
int runProbe(TCommunicator &com, int fallback, Probe probe)
{
    try {
        return probe();
    } catch (const EComException &) {
        if (com.IsCancelled())
            throw;
        return fallback;
    } catch (const std::exception &e) {
        com.Log(QString::fromUtf8(e.what()));
        return fallback;
    }
}

}  // namespace

int TMbusProtocol::ProbePrimary(uint8_t address)
{
    TCommunicator &com = Com();
    return runProbe(com, ProbeCollision, [&] {
        QByteArray bytes = BuildSndNke(address);
        com.Listen(bytes, com.ReplyTime(5, 1));
        return ClassifyProbeAnswer(bytes);
    });
}

int TMbusProtocol::ProbeSecondary(const TTelegramHeader &secondaryAddress)
{
    TCommunicator &com = Com();
    return runProbe(com, ProbeSilent, [&] {
        QByteArray bytes = BuildSndUD(mbus::AddrSelected, mbus::CI_SELECT, SecondaryAddressBytes(secondaryAddress));
        com.Listen(bytes, com.ReplyTime(17, 2));
        return ClassifyProbeAnswer(bytes);
    });
}

void TMbusProtocol::SendWakeup(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    TCommunicator &com = Com();
    Log(tr("Wakeup sequence..."));
    QByteArray reply = bytes;
    com.Listen(reply, com.ReplyTimeFor(int(bytes.size())) + 100);
}

void TMbusProtocol::ReadMeterPrimary(TReadState &state, TCounterList &records, int maxTelegrams, TReadLog log,
                                     TFcb fcb)
{
    TCommunicator &com = Com();
    if (log == TReadLog::Logged)
        Log(tr("Reading meter with address %1...").arg(state.Address));
    com.SourceName = tr("M-Bus slave");
    RetryCount = 3;
    TRestore<int> restore(RetryCount, 1);
    ReadMeter(state, records, maxTelegrams, log, fcb);
}

void TMbusProtocol::ReadMeterSecondary(const TTelegramHeader &secondaryAddress, TReadState &state,
                                       TCounterList &records, int maxTelegrams, TReadLog log, TFcb fcb)
{
    TCommunicator &com = Com();
    if (log == TReadLog::Logged)
        Log(tr("Reading meter with address %1...").arg(FormatSecondaryAddress(secondaryAddress)));
    com.SourceName = tr("M-Bus slave");
    RetryCount = 3;
    TRestore<int> restore(RetryCount, 1);
    Select(secondaryAddress);
    state.Address = mbus::AddrSelected;
    ReadMeter(state, records, maxTelegrams, log, fcb);
    Deselect();
}

void TMbusProtocol::ReadMeter(TReadState &state, TCounterList &records, int maxTelegrams, TReadLog log, TFcb fcb)
{
    TCommunicator &com = Com();
    com.CharTimeouts = true;
    TRestore<bool> restore(com.CharTimeouts, false);
    com.TotalTimeout = com.ReplyTime(5, 261);
    com.FirstCharTimeout = com.ReplyTimeFor(5);
    com.NextCharTimeout = com.FirstCharTimeout;

    qsizetype shown = records.size();
    int telegrams = 0;
    bool fcbSet = fcb == TFcb::Set;
    const uint8_t requestAddress = state.Address;
    uint8_t lastAddress = requestAddress;
    for (;;) {
        Request = BuildReqUD2(requestAddress, fcbSet);
        ExecuteWithRetries(QStringLiteral("REQ_UD2"), &TMbusProtocol::ReqUD2Exchange);
        ++telegrams;
        fcbSet = !fcbSet;

        TRspUd frame;
        try {
            frame = DecodeRspUd(Response);
        } catch (const EMBusException &e) {
            throw EMBusException(tr("Response is invalid or incomplete.") + QLatin1Char(' ') + e.Message());
        }
        CheckCancel();

        lastAddress = frame.Address;
        state.FixedStructure = frame.FixedStructure;
        state.Mode2 = frame.Mode2;
        bool more = false;
        if (frame.FixedStructure)
            DecodeFixedData(frame.UserData, frame.ByteOrder(), state.Header, records);
        else
            more = DecodeVariableData(frame.UserData, frame.ByteOrder(), state.Header, records);

        if (log == TReadLog::Logged) {
            for (const QString &line : HeaderDumpLines(state.Header, frame.Structure(), frame.Address))
                Log(line);
            const auto heading = shown == 0 ? TDumpHeading::With : TDumpHeading::Without;
            for (const QString &line : RecordDumpLines(records, frame.Structure(), shown, heading))
                Log(line);
            shown = records.size();
            Log(tr("Command executed successfully."), TLogColour::Success);
            com.Progress(0);
        }
        if (!more || (maxTelegrams != -1 && telegrams == maxTelegrams))
            break;
    }
    state.Address = lastAddress;
}

void TMbusProtocol::WriteStandard(uint8_t address, const QByteArray &data)
{
    Com().SourceName = tr("M-Bus slave");
    SendAcknowledged(BuildSndUD(address, mbus::CI_DATA_SEND, data), address);
}

void TMbusProtocol::WritePrimaryAddress(uint8_t address, uint8_t newAddress)
{
    WriteStandard(address, QByteArray("\x01\x7A", 2) + char(newAddress));
}

void TMbusProtocol::WriteCustomerLocation(uint8_t address, uint32_t value)
{
    WriteStandard(address, QByteArray("\x0C\xFD\x10", 3) + FloatToBcd(double(value), 4));
}

void TMbusProtocol::WriteDate(uint8_t address, const QDate &date)
{
    WriteStandard(address, QByteArray("\x02\xEC\x00", 3) + DateToDateG(date));
}

void TMbusProtocol::WriteMeterId(uint8_t address, uint32_t bcdId)
{
    WriteStandard(address, QByteArray("\x0C\x79", 2) + IntToBytes(int32_t(bcdId), 4));
}

void TProtocolQuillon::SndNke(uint8_t address)
{
    TCommunicator &com = Com();
    Request = BuildSndNke(address);
    com.TotalTimeout = com.ReplyTime(5, 1);
    const bool broadcast = address == mbus::AddrBroadcast;
    const bool raiseBefore = com.RaiseOnTimeout;
    if (broadcast)
        com.RaiseOnTimeout = false;
    TRestore<bool> restore(com.RaiseOnTimeout, broadcast ? true : raiseBefore);
    ExecuteWithRetries(QStringLiteral("SND_NKE"), &TMbusProtocol::AckExchange);
}

void TProtocolQuillon::SendUserDataAck(uint8_t address, uint8_t ci, const QByteArray &data, const TLogMask &mask)
{
    SendAcknowledged(BuildSndUD(address, ci, data), address, mask);
}
