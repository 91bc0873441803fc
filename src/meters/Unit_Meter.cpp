/*
 * Builds a meter from its type's parameter row and moves its adjustable connection settings
 * between the object and a settings store. Loading and saving pick their section the same way and
 * use the same keys, so a saved set can be read back later; loading falls back to the type's row,
 * value by value. The remaining functions answer questions from the state the object holds: its
 * command list, its logger values and the identification and records that type detection works on.
 */
#include "meters/Unit_Meter.h"

#include "meters/Unit_Registry.h"
#include "transport/un_cmm_rs232.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

namespace K = MeterParamKeys;

QString S(const char *text)
{
    return QString::fromLatin1(text);
}

// Takes an int so that the stored number is tested before it is narrowed to char: 334 would narrow
// to 78, which is 'N', but is rejected here.
bool IsParityCode(int c)
{
    return c == 'N' || c == 'O' || c == 'E' || c == 'M' || c == 'S';
}

}  // namespace

TMeter::TMeter(uint8_t meterType)
    : MeterType(meterType), CommParams(MeterTypeParams(meterType))
{
}

// For TypeSection the passed name is ignored, so meters with the same internal name share one
// section.
QString TMeter::ParamsSection(TParamsSection which, const QString &sectionName) const
{
    return which == TParamsSection::TypeSection ? TOptions::MeterParamsSection(CommParams.InternalName)
                                                : sectionName;
}

// MeterType must be right beforehand, as it selects the defaults and is not read from the store.
// Fields of CommParams that are not assigned here, such as CommandList, keep their values.
void TMeter::LoadParams(TRegCurrentUser &store, TParamsSection which, const QString &sectionName)
{
    const QString section = ParamsSection(which, sectionName);
    // The defaults are the type's row, not whatever this meter holds now.
    const TMeterCommParams row = MeterTypeParams(MeterType);

    // A hand-edited value outside what the field can hold reads as the
    // type's default, with a warning in the log.
    const int address = store.ReadIntegerInRange(section, S(K::Address), K::AddressDefault, 0, 255);
    // The range 0 to 255 makes the cast lossless. LastAddress is overwritten too, so both agree
    // after a load.
    Address = LastAddress = uint8_t(address);
    const int baud = store.ReadInteger(section, S(K::Baud), row.Baud);
    const auto &rates = TSerialCommunicator::kBaudRates;
    // Taken over first and replaced below if kBaudRates does not list it.
    CommParams.Baud = baud;
    if (std::find(rates.begin(), rates.end(), baud) == rates.end()) {
        store.WarnOnce(section, S(K::Baud),
                       QCoreApplication::translate("Unit_Registry",
                                                   "The stored value %1 of \"%2\" is no supported baud rate; the "
                                                   "default %3 is used.")
                           .arg(baud)
                           .arg(S(K::Baud))
                           .arg(row.Baud));
        CommParams.Baud = row.Baud;
    }
    CommParams.UseSND_NKE = store.ReadBool(section, S(K::UseSND_NKE), row.UseSND_NKE);
    CommParams.OperatorPasswordUse = store.ReadBool(section, S(K::OperatorPasswordUse), row.OperatorPasswordUse);
    CommParams.OperatorPasswordOption =
        uint8_t(store.ReadIntegerInRange(section, S(K::OperatorPasswordOption), row.OperatorPasswordOption, 0, 2));
    CommParams.OperatorPasswordValue =
        store.ReadProtectedInteger(section, S(K::OperatorPasswordValue), row.OperatorPasswordValue);
    CommParams.UseWakeup = store.ReadBool(section, S(K::UseWakeup), row.UseWakeup);
    const int parity = store.ReadInteger(section, S(K::WakeupParity), row.WakeupParity);
    // An unknown code falls back to the type's parity without the warning that a bad baud rate
    // gets.
    CommParams.WakeupParity = IsParityCode(parity) ? char(parity) : row.WakeupParity;
    CommParams.WakeupDelay = store.ReadIntegerInRange(section, S(K::WakeupDelay), row.WakeupDelay, 0, 600000);
    QByteArray wakeup;
    // The stored bytes count only if the read returns more than 0; otherwise the type's wake-up
    // string applies.
    CommParams.WakeupStr = store.ReadBinaryStream(section, S(K::WakeupStr), wakeup) > 0 ? wakeup : row.WakeupStr;
}

void TMeter::SaveParams(TRegCurrentUser &store, TParamsSection which, const QString &sectionName) const
{
    const QString section = ParamsSection(which, sectionName);
    // Booleans of the meter parameters are kept as integers 0 and 1.
    store.WriteInteger(section, S(K::Address), Address);
    // Written with the set, but LoadParams does not read it back.
    store.WriteInteger(section, S(K::MeterType), MeterType);
    store.WriteInteger(section, S(K::Baud), CommParams.Baud);
    store.WriteInteger(section, S(K::UseSND_NKE), CommParams.UseSND_NKE ? 1 : 0);
    store.WriteInteger(section, S(K::OperatorPasswordUse), CommParams.OperatorPasswordUse ? 1 : 0);
    store.WriteInteger(section, S(K::OperatorPasswordOption), CommParams.OperatorPasswordOption);
    // The last argument is the type's own value, the same default LoadParams passes when reading
    // this key.
    store.WriteProtectedInteger(section, S(K::OperatorPasswordValue), CommParams.OperatorPasswordValue,
                                MeterTypeParams(MeterType).OperatorPasswordValue);
    store.WriteInteger(section, S(K::UseWakeup), CommParams.UseWakeup ? 1 : 0);
    // Stored as the character's code, 'N' as 78, which is the form IsParityCode checks on loading.
    store.WriteInteger(section, S(K::WakeupParity), CommParams.WakeupParity);
    store.WriteInteger(section, S(K::WakeupDelay), CommParams.WakeupDelay);
    store.WriteBinaryStream(section, S(K::WakeupStr), CommParams.WakeupStr);
}

void TMeter::LoadParams(TParamsSection which, const QString &sectionName)
{
    LoadParams(RegCurrentUser(), which, sectionName);
}

void TMeter::SaveParams(TParamsSection which, const QString &sectionName) const
{
    SaveParams(RegCurrentUser(), which, sectionName);
}

bool TMeter::SupportsCommand(int command) const
{
    return CommandListContains(CommParams.CommandList, command);
}

bool TMeter::HasLoggerData(int n) const
{
    // The bounds come first because a negative n would become a huge index in the cast; with three
    // loggers, n = 3 gives false.
    return n >= 0 && n < int(Loggers.size()) && !Loggers[std::size_t(n)].Values.isEmpty();
}

uint8_t DetectTypeOf(const TMeter &meter)
{
    return DetectType(meter.SecondaryAddress, meter.Readout,
                      meter.FixedStructure ? TDataStructure::Fixed : TDataStructure::Variable);
}
