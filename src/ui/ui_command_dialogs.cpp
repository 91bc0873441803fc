/*
 * Asks the user for the values a command needs by showing one modal dialog per question. Each
 * question method passes Ask two small functions, one that makes the dialog and one that reads its
 * answer, and runs the whole through OnGuiThread. Making, showing, reading and destroying a dialog
 * therefore all happen in the thread this object lives in, while the calling thread waits. The
 * answer travels back as an optional that is empty unless the dialog was accepted, and the parent
 * window is the one thing kept between calls.
 */
#include "ui/ui_command_dialogs.h"

#include "devices/fw2/Dialog_Telegram_FW2.h"
#include "meters/Unit_Meter.h"
#include "ui/Dialog_SetCommands.h"
#include "ui/ui_blocking_call.h"

#include <memory>

namespace {

// Runs a dialog made by make; its answer by read when accepted, nothing otherwise.
template <typename D, typename Make, typename Read>
auto Ask(Make make, Read read) -> std::optional<decltype(read(std::declval<D &>()))>
{
    // make hands over a newly allocated dialog. The unique_ptr destroys it on both return paths,
    // still in the thread that ran exec().
    std::unique_ptr<D> dialog(make());
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    // The answer is taken while the dialog still exists, so read has to return a value and not a
    // reference into the dialog. Its return type sets the type of the optional: a read that gives
    // an int makes Ask return std::optional<int>.
    return read(*dialog);
}

}  // namespace

// The thread this object is created in becomes the thread of the dialogs, because OnGuiThread uses
// the object itself as receiver.
TGuiCommandDialogs::TGuiCommandDialogs(QWidget *parent) : m_parent(parent) {}

template <typename F>
auto TGuiCommandDialogs::OnGuiThread(F f) -> decltype(f())
{
    // A call that comes from the GUI thread itself has to run f directly, since a blocking queued
    // call to one's own thread would deadlock. CallInThreadOf makes that distinction.
    return CallInThreadOf(this, std::move(f));
}

// The maker may capture by reference because Ask calls it before the enclosing function returns.
// The question methods below rely on the same.
std::optional<int> TGuiCommandDialogs::AskPrimaryAddress(const TMeter &, int preset)
{
    return OnGuiThread([this, preset] {
        return Ask<TDialogAddressPrimary>([&] { return new TDialogAddressPrimary(preset, m_parent); },
                                          [](TDialogAddressPrimary &d) { return d.Address(); });
    });
}

std::optional<uint32_t> TGuiCommandDialogs::AskInteger(const QString &caption, const QString &label,
                                                       TIntegerBase base, uint32_t preset)
{
    // Any base other than Hexadecimal is shown as decimal.
    const auto dialogBase =
        base == TIntegerBase::Hexadecimal ? TDialogInteger::TBase::Hexadecimal : TDialogInteger::TBase::Decimal;
    return OnGuiThread([=, this] {
        return Ask<TDialogInteger>([&] { return new TDialogInteger(caption, label, dialogBase, preset, m_parent); },
                                   [](TDialogInteger &d) { return d.Value(); });
    });
}

// The password is read from the dialog in either case, also when withPassword is false.
std::optional<TDateTimeAnswer> TGuiCommandDialogs::AskDateTime(const TMeter &, const QDateTime &preset,
                                                               bool withPassword)
{
    return OnGuiThread([=, this] {
        return Ask<TDialogDateTimeSetup>(
            [&] { return new TDialogDateTimeSetup(preset, withPassword, m_parent); },
            [](TDialogDateTimeSetup &d) { return TDateTimeAnswer{d.Value(), d.Password()}; });
    });
}

// The answer is in minutes. How dayAsZero and maximum affect it is left to the dialog.
std::optional<int> TGuiCommandDialogs::AskAveragingDuration(const TMeter &, int preset, int maximum, bool dayAsZero)
{
    return OnGuiThread([=, this] {
        return Ask<TDialogAveragingDuration>(
            [&] { return new TDialogAveragingDuration(preset, maximum, dayAsZero, m_parent); },
            [](TDialogAveragingDuration &d) { return d.Minutes(); });
    });
}

std::optional<QDate> TGuiCommandDialogs::AskDate(const QString &caption, const QDate &preset)
{
    return OnGuiThread([=, this] {
        return Ask<TDialogDateSetup>([&] { return new TDialogDateSetup(caption, preset, m_parent); },
                                     [](TDialogDateSetup &d) { return d.Value(); });
    });
}

// There are three outcomes: empty for a cancel, true for the first choice and false for the
// second. A caller must test whether there is an answer before looking at its value.
std::optional<bool> TGuiCommandDialogs::AskBusCredit(bool preset)
{
    return OnGuiThread([=, this] {
        return Ask<TDialogTwoChoices>([&] { return MakeBusCreditDialog(preset, m_parent); },
                                      [](TDialogTwoChoices &d) { return d.FirstChosen(); });
    });
}

std::optional<bool> TGuiCommandDialogs::AskCollisionDetection(bool preset)
{
    return OnGuiThread([=, this] {
        return Ask<TDialogTwoChoices>([&] { return MakeCollisionDetectionDialog(preset, m_parent); },
                                      [](TDialogTwoChoices &d) { return d.FirstChosen(); });
    });
}

std::optional<uint32_t> TGuiCommandDialogs::AskNewPassword()
{
    return OnGuiThread([=, this] {
        return Ask<TDialogSetPassword>([&] { return new TDialogSetPassword(m_parent); },
                                       [](TDialogSetPassword &d) { return d.Password(); });
    });
}

// The answer is the index of the choice: 0 for the first, 1 for the second.
std::optional<int> TGuiCommandDialogs::AskBatteryType(int preset)
{
    return OnGuiThread([=, this] {
        return Ask<TDialogTwoChoices>([&] { return MakeBatteryTypeDialog(preset, m_parent); },
                                      [](TDialogTwoChoices &d) { return d.FirstChosen() ? 0 : 1; });
    });
}

std::optional<TSimulatedTemperaturesAnswer> TGuiCommandDialogs::AskSimulatedTemperatures(
    const TSimulatedTemperaturesAnswer &preset)
{
    // Only the two temperatures of preset go into the dialog; the password of the answer comes
    // from the dialog alone.
    return OnGuiThread([=, this] {
        return Ask<TDialogSimulatedTemperatures>(
            [&] { return new TDialogSimulatedTemperatures(preset.ReturnTemperature, preset.Difference, m_parent); },
            [](TDialogSimulatedTemperatures &d) {
                return TSimulatedTemperaturesAnswer{d.ReturnTemperature(), d.Difference(), d.Password()};
            });
    });
}

// The threshold goes in and comes back as a raw value, here merely converted to double; decimals
// is handed to the dialog and does not scale the answer in this method.
std::optional<TFlowThresholdAnswer> TGuiCommandDialogs::AskFlowThreshold(double rawThreshold, int decimals)
{
    return OnGuiThread([=, this] {
        return Ask<TDialogFlowThreshold>(
            [&] { return new TDialogFlowThreshold(rawThreshold, decimals, m_parent); },
            [](TDialogFlowThreshold &d) { return TFlowThresholdAnswer{double(d.RawThreshold()), d.Password()}; });
    });
}

std::optional<int> TGuiCommandDialogs::AskReadoutTelegrams(const TMeter &meter, int presetCode)
{
    // Type and variant are taken out first so that the [=] below copies two integers. Naming meter
    // inside the lambda would copy the whole meter, as capturing a reference by value copies the
    // object behind it.
    const int type = meter.MeterType;
    const int variant = meter.Fw2Variant;
    return OnGuiThread([=, this] {
        return Ask<TDialogTelegramFW2>([&] { return new TDialogTelegramFW2(type, variant, presetCode, m_parent); },
                                       [](TDialogTelegramFW2 &d) { return d.Code(); });
    });
}
