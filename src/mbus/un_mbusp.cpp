#include "mbus/un_mbusp.h"

#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"
#include "transport/un_restore.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_mbusp {
    Q_DECLARE_TR_FUNCTIONS(un_mbusp)
};

const TByteSet &ackSet()
{
    static const TByteSet set = MakeByteSet({mbus::kAck});
    return set;
}

}  // namespace

TSecretSpan PasswordRecordSpan(const QByteArray &frame)
{
    // Data field lengths by the DIF's low four bits; variable length (Dh)
    // and the special functions (Fh) are handled apart.
    static constexpr int kDataLength[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, -1, 6, -1};
    constexpr uint8_t kVifExtensionFD = 0xFD;
    constexpr uint8_t kVifePassword = 0x16;
    constexpr uint8_t kIdleFiller = 0x2F;
    const qsizetype n = frame.size();
    if (n < 9 || uint8_t(frame.at(0)) != mbus::kLongStart)
        return {};
    const qsizetype end = n - 2;  // checksum and stop byte
    auto at = [&frame](qsizetype i) { return uint8_t(frame.at(i)); };
    qsizetype i = 7;              // after the CI field
    while (i < end) {
        const uint8_t dif = at(i);
        if (dif == kIdleFiller) {
            ++i;
            continue;
        }
        if ((dif & 0x0F) == 0x0F)
            return {};  // manufacturer data follow: no more records
        while (i < end && (at(i) & 0x80))
            ++i;  // DIFEs
        if (++i >= end)
            return {};
        const qsizetype vifAt = i;
        while (i < end && (at(i) & 0x80))
            ++i;  // VIFEs
        ++i;
        if ((at(vifAt) & 0x7F) == 0x7C) {  // a plain-text unit follows the VIB
            if (i >= end)
                return {};
            i += 1 + at(i);
        }
        int length = kDataLength[dif & 0x0F];
        if (length < 0) {  // variable length: the first data byte says how long
            if (i >= end || at(i) >= 0xF0)
                return {};
            const uint8_t lvar = at(i++);
            length = lvar < 0xC0 ? lvar : (lvar & 0x0F);
        }
        if (i + length > end)
            return {};
        const bool password = at(vifAt) == kVifExtensionFD && vifAt + 1 < end && (at(vifAt + 1) & 0x7F) == kVifePassword;
        if (password && length > 0)
            return TSecretSpan{int(i), length};
        i += length;
    }
    return {};
}

TCommunicator &TMbusProtocol::Com() const
{
    if (!Communicator)
        throw EQuillonException(un_mbusp::tr("Communicator not assigned."));
    return *Communicator;
}

void TMbusProtocol::Log(const QString &text, TLogColour colour) const { Com().Log(text, colour); }

void TMbusProtocol::CheckCancel()
{
    TCommunicator &com = Com();
    if (com.IsCancelled())
        com.RaiseError(un_mbusp::tr("Communication terminated by the user."), TErrorSetUp::Without);
}

bool TMbusProtocol::ReqUD2Exchange()
{
    Response = Request;
    Com().Transmit(Response, IsLongFrameComplete, ExchangeMask);
    CheckLongReply();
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
    // A lone E5 is for the caller to judge; a long frame is checked like any reply.
    if (!(Response.size() == 1 && uint8_t(Response.at(0)) == mbus::kAck))
        CheckLongReply();
    return true;
}

namespace {

// The primary address a request frame is sent to.
int RequestAddress(const QByteArray &request)
{
    if (request.size() >= 5 && uint8_t(request.at(0)) == mbus::kShortStart)
        return uint8_t(request.at(2));
    if (request.size() >= 9 && uint8_t(request.at(0)) == mbus::kLongStart)
        return uint8_t(request.at(5));
    return -1;
}

}  // namespace

QString MbusSlaveName() { return un_mbusp::tr("M-Bus slave"); }

void TMbusProtocol::FailReply(const QString &why) const
{
    const QString text = un_mbusp::tr("Response is invalid or incomplete.") + QLatin1Char(' ') + why;
    Log(text);
    throw EMBusException(text);
}

void TMbusProtocol::CheckLongReply()
{
    // A damaged reply, and one from another meter than the one asked (a late
    // answer of a meter asked before), count as no reply: the exchange is
    // tried again with the same request, the same FCB.
    auto fail = [this](const QString &why) { FailReply(why); };
    try {
        CheckLongFrame(Response);
        if (Response.size() != uint8_t(Response.at(1)) + 6)
            throw EMBusException(QCoreApplication::translate("un_mbus", "Mbus frame error : ") +
                                 QCoreApplication::translate("un_mbus", "Invalid long frame."));
    } catch (const EMBusException &e) {
        fail(e.Message());
    }
    // Addresses 253 (the selected meter), 254 (any meter) and 255 take the
    // answer of whichever meter it is; a primary address must answer itself.
    const int asked = RequestAddress(Request);
    const int answered = uint8_t(Response.at(5));
    if (asked >= 0 && asked <= mbus::kMaxPrimaryAddress && answered != asked) {
        // Another meter's late answer: the one asked may still be answering.
        MarkAnswerUnderway();
        fail(un_mbusp::tr("The reply comes from address %1, not from address %2.").arg(answered).arg(asked));
    }
}

bool TMbusProtocol::AckExchange()
{
    Response = Request;
    try {
        Com().TransmitUntilAnyOf(Response, ackSet(), ExchangeMask);
    } catch (const EComException &e) {
        if (e.IsTimeout)
            NoteAckExchange(Request, false);
        throw;
    }
    NoteAckExchange(Request, !Response.isEmpty());
    return true;
}

QString TMbusProtocol::AckMayBeLateText()
{
    return un_mbusp::tr("The acknowledge came soon after an earlier request went unanswered and may be that request's "
                        "late answer; the change cannot be read back, so it is not confirmed.");
}

void TMbusProtocol::NoteAckExchange(const QByteArray &frame, bool answered)
{
    if (!answered) {
        m_ackUnansweredFrame = frame;
        m_ackUnanswered.start();
        m_ackMayBeLate = false;
        return;
    }
    // A repeat of the very request that went unanswered may take its late
    // acknowledge: both ask the same of the same meter.
    m_ackMayBeLate = m_ackUnanswered.isValid() && m_ackUnanswered.elapsed() < kLateAnswerMs
                     && frame != m_ackUnansweredFrame;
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
        } catch (const EComException &e) {
            // Silence: the answer to this request may still come, late. A
            // late acknowledge cannot pass for a telegram, so only requests
            // that expect a long frame count.
            const bool ackOnly = exchange == &TMbusProtocol::AckExchange || exchange == &TMbusProtocol::AckOrNakExchange;
            if (e.IsTimeout && Response.isEmpty() && !ackOnly)
                MarkAnswerUnderway();
            if (com.IsCancelled() || attempt >= RetryCount)
                throw;
        } catch (...) {
            if (com.IsCancelled() || attempt >= RetryCount)
                throw;
        }
    }
}

bool TMbusProtocol::AnswerMayBeUnderway() const
{
    auto recent = [this](int address) {
        const QElapsedTimer &t = m_answerUnderway[size_t(address)];
        return t.isValid() && t.elapsed() < kLateAnswerMs;
    };
    const int asked = RequestAddress(Request);
    if (asked >= 0 && asked <= mbus::kMaxPrimaryAddress)
        return recent(asked) || recent(mbus::AddrSelected) || recent(mbus::AddrAny) || recent(mbus::AddrBroadcast);
    // 253 to 255 take the answer of any meter.
    for (int a = 0; a < int(m_answerUnderway.size()); ++a) {
        if (recent(a))
            return true;
    }
    return false;
}

void TMbusProtocol::MarkAnswerUnderway()
{
    if (m_inReadout) {
        m_readoutUnderway.start();
        return;
    }
    const int asked = RequestAddress(Request);
    m_answerUnderway[size_t(asked >= 0 ? asked : mbus::AddrBroadcast)].start();
}

namespace {

// Position of the access number in a long frame, by its CI field; -1 when
// the frame has none where it is known to be.
int AccessNumberIndex(const QByteArray &frame)
{
    switch (uint8_t(frame.at(6))) {
    case 0x72:
    case 0x76:
        return 15;  // after ID, manufacturer, version and medium
    case 0x73:
    case 0x77:
        return 11;  // after the ID of the fixed structure
    case 0x7A:
        return 7;  // the short header starts with it
    default:
        return -1;
    }
}

// Two checked long frames that carry the same telegram: equal but for the
// access number (which a meter may count on every answer) and so the checksum.
bool SameTelegram(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.size() < 9)
        return false;
    const int access = AccessNumberIndex(a);
    const qsizetype checksum = a.size() - 2;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (i != access && i != checksum && a.at(i) != b.at(i))
            return false;
    }
    return true;
}

}  // namespace

void TMbusProtocol::TakeReadoutReply()
{
    ReqUD2Exchange();
    // At 253 and 254 any address answers, but every telegram of one readout
    // comes from the meter that sent the first.
    if (!m_readoutTelegrams.isEmpty() && Response.at(5) != m_readoutTelegrams.first().at(5)) {
        MarkAnswerUnderway();
        FailReply(un_mbusp::tr("The reply comes from address %1, not from address %2.")
                      .arg(uint8_t(Response.at(5)))
                      .arg(uint8_t(m_readoutTelegrams.first().at(5))));
    }
    // A toggled FCB asks for the next telegram: one taken before in this
    // readout can only be a late answer to an earlier request.
    for (const QByteArray &taken : m_readoutTelegrams) {
        if (SameTelegram(taken, Response)) {
            MarkAnswerUnderway();
            FailReply(un_mbusp::tr("The meter repeated a telegram it sent before."));
        }
    }
}

bool TMbusProtocol::ReadoutExchange()
{
    if (!AnswerMayBeUnderway()) {
        TakeReadoutReply();
        return true;
    }
    // An answer to an earlier request may still be on its way and may be
    // taken for this one: the meter repeats its telegram for the same FCB,
    // so two answers that agree (in this attempt or across attempts) are
    // the meter's own. An attempt that gets an answer asks once more.
    for (int exchange = 1; exchange <= 2; ++exchange) {
        TakeReadoutReply();
        if (!m_candidate.isEmpty() && SameTelegram(m_candidate, Response))
            return true;
        m_candidate = Response;
    }
    MarkAnswerUnderway();
    FailReply(un_mbusp::tr("No second answer confirms the telegram."));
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
    try {
        com.TransmitUntilAnyOf(bytes, ackSet(), mask);
    } catch (const EComException &e) {
        if (e.IsTimeout)
            NoteAckExchange(frame, false);
        throw;
    }
    Response = bytes;
    if (!broadcast)
        NoteAckExchange(frame, !Response.isEmpty());
}

void TMbusProtocol::Select(const TTelegramHeader &secondaryAddress)
{
    Request = BuildSndUD(mbus::AddrSelected, mbus::CI_SELECT, SecondaryAddressBytes(secondaryAddress));
    Com().TotalTimeout = Com().ReplyTime(17, 1);
    ExecuteWithRetries(un_mbusp::tr("Secondary address selection..."), &TMbusProtocol::AckExchange);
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
    Log(un_mbusp::tr("Wakeup sequence..."));
    QByteArray reply = bytes;
    com.Listen(reply, com.ReplyTimeFor(int(bytes.size())) + 100);
}

void TMbusProtocol::ReadMeterPrimary(TReadState &state, TCounterList &records, int maxTelegrams, TReadLog log,
                                     TFcb fcb)
{
    TCommunicator &com = Com();
    if (log == TReadLog::Logged)
        Log(un_mbusp::tr("Reading meter with address %1...").arg(state.Address));
    com.SourceName = MbusSlaveName();
    RetryCount = 3;
    TRestore<int> restore(RetryCount, 1);
    ReadMeter(state, records, maxTelegrams, log, fcb);
}

void TMbusProtocol::ReadMeterSecondary(const TTelegramHeader &secondaryAddress, TReadState &state,
                                       TCounterList &records, int maxTelegrams, TReadLog log, TFcb fcb)
{
    TCommunicator &com = Com();
    if (log == TReadLog::Logged)
        Log(un_mbusp::tr("Reading meter with address %1...").arg(FormatSecondaryAddress(secondaryAddress)));
    com.SourceName = MbusSlaveName();
    RetryCount = 3;
    TRestore<int> restore(RetryCount, 1);
    try {
        Select(secondaryAddress);
        state.Address = mbus::AddrSelected;
        ReadMeter(state, records, maxTelegrams, log, fcb);
    } catch (...) {
        // A meter that could not be read (or whose acknowledge of the
        // selection was lost) must not stay selected: it would answer every
        // later request to 253 along with the next one selected.
        Deselect();
        throw;
    }
    Deselect();
}

void TMbusProtocol::ReadMeter(TReadState &state, TCounterList &records, int maxTelegrams, TReadLog log, TFcb fcb)
{
    TCommunicator &com = Com();
    com.CharTimeouts = true;
    TRestore<bool> restore(com.CharTimeouts, false);
    com.TotalTimeout = com.ReplyTime(5, 261);
    com.FirstCharTimeout = com.ReplyTimeFor(5);
    com.NextCharTimeout = com.NextCharTimeFor(5);

    // An answer still underway at the end of this readout may reach the
    // next one, where it would be a stranger.
    m_inReadout = true;
    m_readoutUnderway.invalidate();
    const auto endReadout = qScopeGuard([this, requestAddress = state.Address] {
        m_inReadout = false;
        QElapsedTimer &kept = m_answerUnderway[requestAddress];
        if (m_readoutUnderway.isValid() && (!kept.isValid() || m_readoutUnderway.elapsed() < kept.elapsed()))
            kept = m_readoutUnderway;
        m_readoutUnderway.invalidate();
    });

    qsizetype shown = records.size();
    int telegrams = 0;
    bool fcbSet = fcb == TFcb::Set;
    const uint8_t requestAddress = state.Address;
    uint8_t lastAddress = requestAddress;
    m_readoutTelegrams.clear();
    for (;;) {
        Request = BuildReqUD2(requestAddress, fcbSet);
        m_candidate.clear();
        ExecuteWithRetries(QStringLiteral("REQ_UD2"), &TMbusProtocol::ReadoutExchange);
        m_readoutTelegrams.append(Response);
        ++telegrams;
        fcbSet = !fcbSet;

        TRspUd frame;
        try {
            frame = DecodeRspUd(Response);
        } catch (const EMBusException &e) {
            throw EMBusException(un_mbusp::tr("Response is invalid or incomplete.") + QLatin1Char(' ') + e.Message());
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
            Log(un_mbusp::tr("Command executed successfully."), TLogColour::Success);
            com.Progress(0);
        }
        if (!more || (maxTelegrams != -1 && telegrams == maxTelegrams))
            break;
    }
    state.Address = lastAddress;
}

void TMbusProtocol::WriteStandard(uint8_t address, const QByteArray &data)
{
    Com().SourceName = MbusSlaveName();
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
