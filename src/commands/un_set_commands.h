#pragma once

// The standard set-commands: the operations that change one setting of a
// meter with an SND_UD and its acknowledge (primary address, ID, customer
// location, date and time, fixed date, averaging duration, min/max reset,
// error clearing, readout telegrams, bus credit, passwords, battery type,
// simulated temperatures, flow threshold, baud rate).
//
// Each operation is complete: it runs in an operation frame of the driver
// (prelude, addressing, deselection also after a failure), refuses what the
// meter's type cannot do before anything is sent, wraps the module types'
// writes in the open/close bracket (closed also after a failure) and logs
// "Command executed successfully." only after every acknowledge arrived.
// Password bytes are kept out of the frame log.
//
// The user data of each write is built by the functions of namespace
// setcmd, so they can be checked byte by byte without a line.

#include "meters/Unit_Meter.h"
#include "operations/un_communication.h"
#include "transport/un_cmm.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>

class TFormCommunication;

namespace setcmd {

// The type groups the writes are chosen by.
enum class TTypeGroup { FirstGeneration, SecondGeneration, Module, Other };
TTypeGroup GroupOf(int type);

QByteArray PrimaryAddressData(uint8_t newAddress);        // 01 7A nn
QByteArray MeterIdData(uint32_t bcdId);                   // 0C 79 id LSB first
QByteArray CustomerLocationData(uint32_t number);         // 0C FD 10 BCD4
QByteArray PasswordBytes(uint32_t password);              // four bytes, LSB first
QByteArray DateTimeRecord(const QDateTime &dateTime);     // 04 6D type F
// The date-time write of a type with its password; empty when the type has none.
QByteArray DateTimeData(int type, const QDateTime &dateTime, uint32_t password);
// The fixed-date write of a type outside the module types.
QByteArray StorageDateData(int type, const QDate &date);
// The averaging write of a type; empty when the type has none.
QByteArray AveragingData(int type, int minutes);
// The min/max reset of a type outside the module types and type 24; empty when it has none.
QByteArray ResetMinMaxData(int type);
// The two-step min/max reset of type 24: the request for the codes of its
// volume and flow values, then the reset of the value with code vif.
QByteArray NimbraSelectVifData();                        // 88 07 FD 3A C8 07 FD 3A
QByteArray NimbraResetData(uint8_t vif);                 // 2C vif 99 99 99 99 1C vif 00 00 00 00
QByteArray SelectTelegramsData(uint8_t code);             // 0F 01 1F 20 5A code
// The bus-credit write of a first- or second-generation type; empty otherwise.
QByteArray BusCreditData(int type, bool on);
QByteArray BatteryTypeData(uint8_t index);                // 0F 01 1F 20 9C index
QByteArray SimulatedTemperaturesData(uint32_t password, int returnTemperature, int difference);
QByteArray FlowThresholdData(uint32_t password, double rawThreshold);
// The CI field of the baud-rate switch; 0 for a rate the meters do not know.
uint8_t BaudRateCI(int rate);

// Where a password sits in the user data of the manufacturer writes
// (simulated temperatures, flow threshold).
constexpr int kManufacturerPasswordAt = 5;

}  // namespace setcmd

class TSetCommands {
public:
    explicit TSetCommands(TFormCommunication &form, TSuccessLine successLine = TSuccessLine::Logged);

    void SetPrimaryAddress(TMeter &meter, int newAddress);
    void SetMeterId(TMeter &meter, uint32_t bcdId);
    void SetCustomerLocation(TMeter &meter, uint32_t number);
    void SetDateTime(TMeter &meter, const QDateTime &dateTime, uint32_t password);
    void SetStorageDate(TMeter &meter, const QDate &date, uint32_t modulePassword);
    void SetAveragingDuration(TMeter &meter, int minutes);
    void ResetMinMax(TMeter &meter);
    void ClearErrors(TMeter &meter);
    void SelectTelegrams(TMeter &meter, uint8_t code);
    // On or off; type 20 keeps its two status bytes for the next SetBusCredit.
    bool GetBusCredit(TMeter &meter);
    void SetBusCredit(TMeter &meter, bool on);
    void SetPassword(TMeter &meter, uint32_t newPassword);
    void SetModulePassword(TMeter &meter, uint32_t oldPassword, uint32_t newPassword);
    void SetBatteryType(TMeter &meter, int index);
    void SetSimulatedTemperatures(TMeter &meter, uint32_t password, int returnTemperature, int difference);
    void SetFlowThreshold(TMeter &meter, uint32_t password);
    void SetBaudRate(TMeter &meter, int rate);

    // What SetModulePassword says instead of the success line: a module
    // acknowledges a wrong old password too, and its password cannot be read.
    static QString ModulePasswordUnconfirmedText();
    // Whether an acknowledge of the writes so far may have been the late
    // answer of an earlier request (see TMbusProtocol::AckMayBeLate).
    bool AckMayBeLate() const { return m_ackMayBeLate; }

private:
    // Whether the operation ends with the success line, or, where an
    // acknowledge proves nothing and nothing can be read back, with a note.
    enum class TOutcome { Confirmed, Unconfirmed };
    template <typename Step>
    void Run(TMeter &meter, bool retries, Step step, TOutcome outcome = TOutcome::Confirmed);
    // The module writes read back (a wrong operator password is acknowledged
    // and ignored): the fixed date, and the clock in the next readout.
    void VerifyModuleDate(uint8_t a, int type, uint32_t password, const QDate &date);
    void VerifyModuleDateTime(uint8_t a, const QDateTime &dateTime);
    // The records of the meter's first telegram (FCB set), read without logging.
    TCounterList ReadFirstTelegram(uint8_t a);
    void Log(const QString &text);
    void Send(uint8_t a, const QByteArray &data);
    // Every acknowledged write goes here, so AckMayBeLate sees each one.
    void SendAcknowledged(uint8_t a, uint8_t ci, const QByteArray &data, const TLogMask &mask = {});
    // A password record (04 FD 16) in the user data is found and masked.
    void SendWithPasswordRecord(uint8_t a, const QByteArray &data);
    // A manufacturer write with its password at kManufacturerPasswordAt, masked.
    void SendWithPasswordAt(uint8_t a, const QByteArray &data);
    [[noreturn]] void Refuse();
    // The reset of type 24, inside the operation's frame at address a.
    void ResetNimbraMinMax(uint8_t a);

    TFormCommunication &m_form;
    TSuccessLine m_successLine;
    bool m_ackMayBeLate = false;
    QByteArray m_busCreditStatus;  // the two status bytes of type 20 from the last GetBusCredit
};
