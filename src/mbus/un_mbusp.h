#pragma once

// M-Bus link and application operations over a communicator: SND_NKE,
// REQ_UD2 with multi-telegram collection, selection by secondary address,
// probes, standard SND_UD writes, the wake-up transmission and the bus scans.

#include "mbus/un_mbus.h"
#include "mbus/un_mbustypes.h"
#include "transport/un_cmm.h"

#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

// A failure of a device-specific protocol exchange.
class EQuillonProtocolException : public EQuillonException {
public:
    using EQuillonException::EQuillonException;
};

// Frame count bit of the first REQ_UD2 of a readout.
enum class TFcb { Clear, Set };
// Whether a readout writes its address line, dumps and success line to the log.
enum class TReadLog { Silent, Logged };
// Outcome of a probe: nobody answered, exactly one E5h came back, or several
// meters answered / the answer was damaged. A scanned address has a fourth
// outcome: one meter answered the probe but could not be read.
enum TProbeResult : int { ProbeSilent = 0, ProbeOne = 1, ProbeCollision = 2, ProbeUnread = 3 };
// How a meter was found by a scan.
enum class TFoundBy { Primary, Secondary };

// What a readout fills in besides the records.
struct TReadState {
    uint8_t Address = 254;        // in: the address to read; out: the A field of the last telegram
    TTelegramHeader Header;       // header of the last telegram
    bool FixedStructure = false;  // CI bit 0 of the last telegram
    bool Mode2 = false;           // CI bit 2 of the last telegram
};

// A meter that answered a scan's probe alone but could not then be read.
struct TUnreadMeter {
    int Address = -1;                  // the primary address probed; -1 in the secondary search
    TTelegramHeader SecondaryAddress;  // the secondary search: the (wildcard) address that selected it
    int Baud = 0;                      // the line's rate (filled in by the caller of the scan)
    QString Error;                     // the failure of its last read
};

// What a scan needs from its caller, and the records list it reuses.
struct TScanContext {
    int Attempts = 1;
    TCounterList Records;
    // The failure of the last read of ScanAddress (when it returns ProbeUnread).
    QString ReadError;
    // True when the scanned list already holds a meter with this identification number.
    std::function<bool(uint32_t id)> IsKnownMeter;
    // A meter answered alone and was read.
    std::function<void(const TReadState &answer, const TCounterList &records, TFoundBy foundBy)> MeterFound;
    // Several meters answered at this primary address (optional).
    std::function<void(uint8_t address)> CollisionFound;
    // A meter answered alone but could not be read (optional; the log names it anyway).
    std::function<void(const TUnreadMeter &meter)> MeterUnread;
};

// The data bytes of the first password record (VIF FDh, VIFE 16h) in a long
// frame the tool sends, so that the frame log can leave them out; an empty
// span when the frame carries none (or its records cannot be followed).
TSecretSpan PasswordRecordSpan(const QByteArray &frame);

// The far end that line failures name while a meter is talked to.
QString MbusSlaveName();

class TMbusProtocol {
public:
    virtual ~TMbusProtocol() = default;

    TCommunicator *Communicator = nullptr;  // the line; not owned
    // Told by the scans which address and attempt are being tried.
    std::function<void(const QString &address, int attempt)> OnScanProgress;
    int RetryCount = 1;  // attempts of one exchange in ExecuteWithRetries
    QByteArray Request;   // the request frame of the current exchange
    QByteArray Response;  // the reply of the last exchange
    // Password bytes of the exchanges that follow (request and reply), left
    // out of the frame log; empty for all but the device operations that
    // carry a password.
    TLogMask ExchangeMask;

    // Exchanges: each sends Request and leaves the reply in Response.
    // ReqUD2Exchange accepts only a whole long frame from the address asked
    // (any address for 253 to 255); anything else raises EMBusException.
    bool ReqUD2Exchange();
    bool AckExchange();
    bool AckOrNakExchange();
    // A REQ_UD2 whose reply may also be a lone E5h (a device that has no data
    // for the request); the caller checks what came.
    bool ReqUD2OrAckExchange();
    // The exchange of a readout: ReqUD2Exchange, and the telegram must come
    // from the readout's meter and be new to the readout; while an answer to
    // an earlier request may still be underway, two answers must agree.
    bool ReadoutExchange();
    using TExchange = bool (TMbusProtocol::*)();
    // Runs an exchange up to RetryCount times, logging label (and the attempt from the second on).
    void ExecuteWithRetries(const QString &label, TExchange exchange);

    void Select(const TTelegramHeader &secondaryAddress);
    // SND_NKE to 253; never fails.
    void Deselect();
    int ProbePrimary(uint8_t address);
    int ProbeSecondary(const TTelegramHeader &secondaryAddress);
    void SendWakeup(const QByteArray &bytes);

    // Readout of one meter: all telegrams (maxTelegrams -1) or the first maxTelegrams.
    void ReadMeterPrimary(TReadState &state, TCounterList &records, int maxTelegrams, TReadLog log, TFcb fcb);
    void ReadMeterSecondary(const TTelegramHeader &secondaryAddress, TReadState &state, TCounterList &records,
                            int maxTelegrams, TReadLog log, TFcb fcb);
    void ReadMeter(TReadState &state, TCounterList &records, int maxTelegrams, TReadLog log, TFcb fcb);

    // Standard SND_UD writes (CI 51h), each acknowledged by E5h.
    void WritePrimaryAddress(uint8_t address, uint8_t newAddress);
    void WriteCustomerLocation(uint8_t address, uint32_t value);
    void WriteDate(uint8_t address, const QDate &date);
    void WriteMeterId(uint8_t address, uint32_t bcdId);

    // One pass of a bus scan at the current baud rate.
    void ScanPrimary(int from, int to, int attempts, bool broadcast, TScanContext &context);
    void ScanSecondary(int attempts, TScanContext &context);
    // Probes one primary address and reads the meter that answers alone:
    // ProbeSilent, ProbeOne (read), ProbeCollision, or ProbeUnread (answered,
    // not read; the failure in context.ReadError).
    int ScanAddress(uint8_t address, TScanContext &context);
    void SearchLevel(const TTelegramHeader &parent, int depth, TScanContext &context);

    // Raises "Communication terminated by the user." when the user asked to cancel.
    void CheckCancel();

    // How long after a request went unanswered (silence, or a late answer of
    // another request in its place) its answer may still arrive: a meter
    // answering that late is out of every standard, but its answer must not
    // be taken for that of a later request.
    static constexpr int kLateAnswerMs = 10000;
    // True within kLateAnswerMs of a request outside the running readout
    // that went unanswered and whose late answer could pass for the answer
    // to Request. Inside one readout a late answer is a telegram of that
    // readout: one to the current request is its own answer, one to an
    // earlier request repeats a telegram taken already and is refused. A
    // late acknowledge (E5h) is no long frame and never passes for one, and
    // a request to primary address P is answered from P, which a request to
    // another primary address refuses by its A field.
    bool AnswerMayBeUnderway() const;
    // True when the acknowledge of the last acknowledged exchange came
    // within kLateAnswerMs of another request whose acknowledge did not come
    // in time: the E5h (which names no meter) may be that request's late
    // answer, so it proves nothing about this one.
    bool AckMayBeLate() const { return m_ackMayBeLate; }
    // What a change confirmed only by such an acknowledge is told as.
    static QString AckMayBeLateText();

protected:
    // Logs and raises EMBusException "Response is invalid or incomplete. " + why.
    [[noreturn]] void FailReply(const QString &why) const;
    // Raises (and logs) EMBusException "Response is invalid or incomplete. ..."
    // when Response is no whole long frame or comes from another address than Request's.
    void CheckLongReply();
    // The communicator; raises "Communicator not assigned." when there is none.
    TCommunicator &Com() const;
    void Log(const QString &text, TLogColour colour = TLogColour::WindowText) const;
    // Sends frame once and waits for E5h; a broadcast (255) ends silently after its budget.
    void SendAcknowledged(const QByteArray &frame, uint8_t address, const TLogMask &mask = {});
    void WriteStandard(uint8_t address, const QByteArray &data);

private:
    void MarkAnswerUnderway();
    // ReqUD2Exchange and the checks against the telegrams the readout took.
    void TakeReadoutReply();

    // Since the last unanswered request outside the running readout, by the
    // address it was sent to.
    std::array<QElapsedTimer, 256> m_answerUnderway;
    QElapsedTimer m_readoutUnderway;       // since the last unanswered request of the running readout
    bool m_inReadout = false;
    QList<QByteArray> m_readoutTelegrams;  // the telegrams the running readout took
    QByteArray m_candidate;                // an answer to the current request awaiting a second
    // The last request that expected an acknowledge and got none in time,
    // and since when.
    QByteArray m_ackUnansweredFrame;
    QElapsedTimer m_ackUnanswered;
    bool m_ackMayBeLate = false;
    // Notes the outcome of an exchange that expected an acknowledge.
    void NoteAckExchange(const QByteArray &frame, bool answered);
};

class TProtocolQuillon : public TMbusProtocol {
public:
    // SND_NKE with retries.
    void SndNke(uint8_t address);
    // A general SND_UD that expects an acknowledge (one attempt, no label).
    void SendUserDataAck(uint8_t address, uint8_t ci, const QByteArray &data, const TLogMask &mask = {});
};
