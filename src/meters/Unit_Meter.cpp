#include "meters/Unit_Meter.h"

#include "meters/Unit_Registry.h"

namespace {

namespace K = MeterParamKeys;

QString S(const char *text)
{
    return QString::fromLatin1(text);
}

bool IsParityCode(int c)
{
    return c == 'N' || c == 'O' || c == 'E' || c == 'M' || c == 'S';
}

}  // namespace

TMeter::TMeter(uint8_t meterType)
    : MeterType(meterType), CommParams(MeterTypeParams(meterType))
{
}

QString TMeter::ParamsSection(TParamsSection which, const QString &sectionName) const
{
    return which == TParamsSection::TypeSection ? TOptions::MeterParamsSection(CommParams.InternalName)
                                                : sectionName;
}

void TMeter::LoadParams(TRegCurrentUser &store, TParamsSection which, const QString &sectionName)
{
    const QString section = ParamsSection(which, sectionName);
    // The defaults are the type's row, not whatever this meter holds now.
    const TMeterCommParams row = MeterTypeParams(MeterType);

    // A hand-edited value outside what the field can hold counts as missing.
    const int address = store.ReadInteger(section, S(K::Address), K::AddressDefault);
    Address = LastAddress = uint8_t(address >= 0 && address <= 255 ? address : K::AddressDefault);
    const int baud = store.ReadInteger(section, S(K::Baud), row.Baud);
    CommParams.Baud = baud > 0 ? baud : row.Baud;
    CommParams.UseSND_NKE = store.ReadBool(section, S(K::UseSND_NKE), row.UseSND_NKE);
    CommParams.OperatorPasswordUse = store.ReadBool(section, S(K::OperatorPasswordUse), row.OperatorPasswordUse);
    const int option = store.ReadInteger(section, S(K::OperatorPasswordOption), row.OperatorPasswordOption);
    CommParams.OperatorPasswordOption = uint8_t(option >= 0 && option <= 2 ? option : row.OperatorPasswordOption);
    CommParams.OperatorPasswordValue =
        store.ReadProtectedInteger(section, S(K::OperatorPasswordValue), row.OperatorPasswordValue);
    CommParams.UseWakeup = store.ReadBool(section, S(K::UseWakeup), row.UseWakeup);
    const int parity = store.ReadInteger(section, S(K::WakeupParity), row.WakeupParity);
    CommParams.WakeupParity = IsParityCode(parity) ? char(parity) : row.WakeupParity;
    const int delay = store.ReadInteger(section, S(K::WakeupDelay), row.WakeupDelay);
    CommParams.WakeupDelay = delay >= 0 ? delay : row.WakeupDelay;
    QByteArray wakeup;
    CommParams.WakeupStr = store.ReadBinaryStream(section, S(K::WakeupStr), wakeup) > 0 ? wakeup : row.WakeupStr;
}

void TMeter::SaveParams(TRegCurrentUser &store, TParamsSection which, const QString &sectionName) const
{
    const QString section = ParamsSection(which, sectionName);
    // Booleans of the meter parameters are kept as integers 0 and 1.
    store.WriteInteger(section, S(K::Address), Address);
    store.WriteInteger(section, S(K::MeterType), MeterType);
    store.WriteInteger(section, S(K::Baud), CommParams.Baud);
    store.WriteInteger(section, S(K::UseSND_NKE), CommParams.UseSND_NKE ? 1 : 0);
    store.WriteInteger(section, S(K::OperatorPasswordUse), CommParams.OperatorPasswordUse ? 1 : 0);
    store.WriteInteger(section, S(K::OperatorPasswordOption), CommParams.OperatorPasswordOption);
    store.WriteProtectedInteger(section, S(K::OperatorPasswordValue), CommParams.OperatorPasswordValue,
                                MeterTypeParams(MeterType).OperatorPasswordValue);
    store.WriteInteger(section, S(K::UseWakeup), CommParams.UseWakeup ? 1 : 0);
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
    return n >= 0 && n < int(Loggers.size()) && !Loggers[std::size_t(n)].Values.isEmpty();
}
