/*
 * Lets the user edit how one meter is addressed and woken and how its operator password is
 * handled, working on a TMeter held by reference. The constructor derives two panel flags from the
 * meter type, builds the widgets, sets their texts and then fills them from the meter, in that
 * order. The Update methods grey out entries that the current choice makes irrelevant. On OK,
 * accept runs Validate and then StoreToMeter, so a refused entry or a cancel leaves the meter as
 * it was.
 */
#include "meters/Dialog_Meter_Params.h"

#include "meters/Frame_SecAdd.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QValidator>
#include <QVBoxLayout>

#include <array>

namespace {

// The baud rates the line can be set to for a meter.
constexpr std::array<int, 8> kBaudRates{300, 600, 1200, 2400, 4800, 9600, 14400, 19200};

// Wake-up parity: list index <-> stored character.
struct TParityCode {
    // Compared with and written to WakeupParity of the meter's communication parameters.
    char Code;
    const char *Text;
};
// Row i of cbWakeupParity stands for entry i here, so 'E' is row 2. Filling, translating, loading
// and storing the list all rely on that shared order.
constexpr std::array<TParityCode, 5> kParities{{
    {'N', QT_TRANSLATE_NOOP("TDialogMeterParams", "None")},
    {'O', QT_TRANSLATE_NOOP("TDialogMeterParams", "Odd")},
    {'E', QT_TRANSLATE_NOOP("TDialogMeterParams", "Even")},
    {'M', QT_TRANSLATE_NOOP("TDialogMeterParams", "Mark")},
    {'S', QT_TRANSLATE_NOOP("TDialogMeterParams", "Space")},
}};

// The only type whose wake-up sequence the user may edit.
constexpr uint8_t kEditableWakeupType = 26;
// Bounds the count field and also caps the length shown for a longer stored string.
constexpr int kWakeupCountMax = 1024;
// StoreToMeter and PasswordOptionButton use the same value as a plain 2, so the three places must
// change together.
constexpr int kOperatorPasswordAlways = 2;

// Turns typed text into capitals and refuses nothing: "a0" becomes "A0", but "G1" passes too.
// Whether the text is hexadecimal is decided in Validate.
class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Reads up to 32 bits, that is eight hex digits. Callers pad the text to eight characters first
// and treat an empty optional as a failed conversion.
std::optional<uint32_t> HexValue(const QString &text)
{
    return ParseHexField(text, 8);
}

// A free function has no tr() of the dialog, so the translation context is named explicitly.
// Callers pass the text as typed, without padding.
QString HexConversionError(const QString &text)
{
    return QCoreApplication::translate("TDialogMeterParams", "Error converting hexadecimal value.")
           + QStringLiteral(" (") + text + QStringLiteral(")");
}

}  // namespace

// The two flags must be set before BuildUi, which uses them for panel visibility. RetranslateUi
// and LoadFromMeter need the finished widgets and list rows, and adjustSize comes last so that it
// measures the final texts.
TDialogMeterParams::TDialogMeterParams(TMeter &meter, QWidget *parent) : QDialog(parent), m_meter(meter)
{
    setObjectName(QStringLiteral("DialogMeterParams"));
    m_showWakeup = MeterTypeParams(meter.MeterType).UseWakeup;
    m_showPassword = IsPasswordModuleType(meter.MeterType);
    BuildUi();
    RetranslateUi();
    LoadFromMeter();
    adjustSize();
}

void TDialogMeterParams::BuildUi()
{
    // Main panel
    gbMain = new QGroupBox(this);
    rbPrimary = new QRadioButton(gbMain);
    rbSecondary = new QRadioButton(gbMain);
    laAddress = new QLabel(gbMain);
    seAddress = new QSpinBox(gbMain);
    seAddress->setObjectName(QStringLiteral("seAddress"));
    // The field admits every byte value; the addresses that may not be used are refused later, in
    // Validate.
    seAddress->setRange(0, 255);
    laAddress->setBuddy(seAddress);
    frSecAddr = new TFrSecAddr(gbMain);
    cbSndNke = new QCheckBox(gbMain);
    laBaudRate = new QLabel(gbMain);
    cbBaudRate = new QComboBox(gbMain);
    cbBaudRate->setObjectName(QStringLiteral("cbBaudRate"));
    // The rate is kept as item data beside its text, so loading and storing work with the number
    // and need not parse the caption.
    for (int baud : kBaudRates)
        cbBaudRate->addItem(QString::number(baud), baud);
    laBaudRate->setBuddy(cbBaudRate);
    // A button group is exclusive by default: checking one button clears the other. The rest of
    // the dialog can therefore test just one of the pair.
    auto *addressMode = new QButtonGroup(this);
    addressMode->addButton(rbPrimary);
    addressMode->addButton(rbSecondary);
    // The clicked signal comes from user action and not from setChecked, so LoadFromMeter has to
    // call the Update methods itself.
    connect(rbPrimary, &QRadioButton::clicked, this, &TDialogMeterParams::UpdateAddressControls);
    connect(rbSecondary, &QRadioButton::clicked, this, &TDialogMeterParams::UpdateAddressControls);

    auto *primary = new QHBoxLayout;
    primary->addSpacing(20);
    primary->addWidget(laAddress);
    primary->addWidget(seAddress);
    primary->addStretch(1);
    auto *secondary = new QHBoxLayout;
    secondary->addSpacing(20);
    secondary->addWidget(frSecAddr);
    auto *baud = new QHBoxLayout;
    baud->addWidget(laBaudRate);
    baud->addWidget(cbBaudRate);
    baud->addStretch(1);
    auto *main = new QVBoxLayout(gbMain);
    main->addWidget(rbPrimary);
    main->addLayout(primary);
    main->addWidget(rbSecondary);
    main->addLayout(secondary);
    main->addWidget(cbSndNke);
    main->addLayout(baud);

    // Wake-up panel
    gbWakeup = new QGroupBox(this);
    cbWakeup = new QCheckBox(gbWakeup);
    laWakeupChar = new QLabel(gbWakeup);
    edWakeupChar = new QLineEdit(gbWakeup);
    edWakeupChar->setObjectName(QStringLiteral("edWakeupChar"));
    // Two hex digits make the one byte that the wake-up sequence repeats.
    edWakeupChar->setMaxLength(2);
    edWakeupChar->setValidator(new TUpperCaseValidator(edWakeupChar));
    edWakeupChar->setMaximumWidth(edWakeupChar->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);
    laWakeupCount = new QLabel(gbWakeup);
    seWakeupCount = new QSpinBox(gbWakeup);
    seWakeupCount->setRange(0, kWakeupCountMax);
    laWakeupParity = new QLabel(gbWakeup);
    cbWakeupParity = new QComboBox(gbWakeup);
    // The rows are created empty because RetranslateUi fills them with setItemText, which works
    // only on rows that exist.
    for (std::size_t i = 0; i < kParities.size(); ++i)
        cbWakeupParity->addItem(QString());
    laWakeupDelay = new QLabel(gbWakeup);
    seWakeupDelay = new QSpinBox(gbWakeup);
    seWakeupDelay->setRange(0, 65535);
    seWakeupDelay->setSingleStep(100);  // Page Up/Down step 1000
    laWakeupChar->setBuddy(edWakeupChar);
    laWakeupCount->setBuddy(seWakeupCount);
    laWakeupParity->setBuddy(cbWakeupParity);
    laWakeupDelay->setBuddy(seWakeupDelay);
    connect(cbWakeup, &QCheckBox::clicked, this, &TDialogMeterParams::UpdateWakeupControls);
    auto *wakeup = new QGridLayout(gbWakeup);
    wakeup->addWidget(cbWakeup, 0, 0, 1, 2);
    wakeup->addWidget(laWakeupChar, 1, 0);
    wakeup->addWidget(edWakeupChar, 1, 1);
    wakeup->addWidget(laWakeupCount, 2, 0);
    wakeup->addWidget(seWakeupCount, 2, 1);
    wakeup->addWidget(laWakeupParity, 3, 0);
    wakeup->addWidget(cbWakeupParity, 3, 1);
    wakeup->addWidget(laWakeupDelay, 4, 0);
    wakeup->addWidget(seWakeupDelay, 4, 1);
    wakeup->setColumnStretch(2, 1);
    // A hidden panel still has its controls and they are still loaded. Validate and StoreToMeter
    // test the same flag to leave them out.
    gbWakeup->setVisible(m_showWakeup);

    // Operator password panel
    gbPassword = new QGroupBox(this);
    rbPasswordNone = new QRadioButton(gbPassword);
    rbPasswordAsk = new QRadioButton(gbPassword);
    rbPasswordAlways = new QRadioButton(gbPassword);
    edPassword = new QLineEdit(gbPassword);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    // Eight hex digits fill the 32-bit password value.
    edPassword->setMaxLength(8);
    // Masks the display only; text() still returns the characters typed.
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setValidator(new TUpperCaseValidator(edPassword));
    laPasswordHex = new QLabel(gbPassword);
    laPasswordHex->setBuddy(edPassword);
    auto *passwordOption = new QButtonGroup(this);
    passwordOption->addButton(rbPasswordNone);
    passwordOption->addButton(rbPasswordAsk);
    passwordOption->addButton(rbPasswordAlways);
    for (QRadioButton *rb : {rbPasswordNone, rbPasswordAsk, rbPasswordAlways})
        connect(rb, &QRadioButton::clicked, this, &TDialogMeterParams::UpdatePasswordControls);
    auto *passwordLine = new QHBoxLayout;
    passwordLine->addSpacing(20);
    passwordLine->addWidget(edPassword);
    passwordLine->addWidget(laPasswordHex);
    passwordLine->addStretch(1);
    auto *password = new QVBoxLayout(gbPassword);
    password->addWidget(rbPasswordNone);
    password->addWidget(rbPasswordAsk);
    password->addWidget(rbPasswordAlways);
    password->addLayout(passwordLine);
    gbPassword->setVisible(m_showPassword);

    buttons = new QDialogButtonBox(this);
    // The standard buttons carry the roles that make the box emit accepted and rejected. The
    // pointers are kept because RetranslateUi replaces their captions.
    buOk = buttons->addButton(QDialogButtonBox::Ok);
    buCancel = buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TDialogMeterParams::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TDialogMeterParams::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(gbMain);
    layout->addWidget(gbWakeup);
    layout->addWidget(gbPassword);
    layout->addWidget(buttons);
    // The dialog takes the size of the panels it shows.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Runs once from the constructor and again on each language change. It touches only captions, so
// entries the user has already made survive a switch of language.
void TDialogMeterParams::RetranslateUi()
{
    setWindowTitle(tr("Meter params"));
    rbPrimary->setText(tr("Use primary address"));
    rbSecondary->setText(tr("Use secondary address"));
    laAddress->setText(tr("Bus Address"));
    cbSndNke->setText(tr("Use SND_NKE"));
    laBaudRate->setText(tr("Baudrate"));
    cbWakeup->setText(tr("Send wakeup sequence"));
    laWakeupChar->setText(tr("Wakeup character (hex.)"));
    laWakeupCount->setText(tr("Wakeup character count"));
    laWakeupParity->setText(tr("Wakeup parity"));
    laWakeupDelay->setText(tr("Delay after wakeup sequence"));
    seWakeupDelay->setSuffix(QStringLiteral(" ") + tr("ms"));
    // The table holds source texts merely marked for translation; the lookup happens here, at run
    // time. Replacing a row's text leaves the selected row unchanged.
    for (int i = 0; i < int(kParities.size()); ++i)
        cbWakeupParity->setItemText(i, tr(kParities[std::size_t(i)].Text));
    gbPassword->setTitle(tr("Operator / Service mode"));
    rbPasswordNone->setText(tr("Don't use password"));
    rbPasswordAsk->setText(tr("Ask before each command"));
    rbPasswordAlways->setText(tr("Use always the following password"));
    laPasswordHex->setText(tr("hex"));
    buOk->setText(tr("OK"));
    buCancel->setText(tr("Cancel"));
}

void TDialogMeterParams::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void TDialogMeterParams::LoadFromMeter()
{
    // The two buttons get opposite values, so exactly one of them ends up checked.
    rbSecondary->setChecked(m_meter.UseSecondaryAddress);
    rbPrimary->setChecked(!m_meter.UseSecondaryAddress);
    seAddress->setValue(m_meter.Address);
    const TTelegramHeader &sa = m_meter.SecondaryAddress;
    // Packs three values into one number: manufacturer in the low 16 bits, version from bit 16,
    // medium from bit 24. Manufacturer 0x1234, version 0x05 and medium 0x07 give 0x07051234. The
    // casts come first so that the shifts are done unsigned.
    frSecAddr->SetAddress(sa.Id, uint32_t(sa.Manufacturer) | (uint32_t(sa.Version) << 16)
                                     | (uint32_t(sa.Medium) << 24));
    cbSndNke->setChecked(m_meter.CommParams.UseSND_NKE);
    // A rate outside the list, such as 38400, makes findData return -1 and leaves no row selected.
    // StoreToMeter then does not touch the rate.
    cbBaudRate->setCurrentIndex(cbBaudRate->findData(m_meter.CommParams.Baud));

    const TMeterCommParams &cp = m_meter.CommParams;
    cbWakeup->setChecked(cp.UseWakeup);
    // The sequence is shown as one character and a count, so the first byte stands for the whole
    // string. An empty string shows as 00 with count 0.
    const uint8_t wakeupChar = cp.WakeupStr.isEmpty() ? 0 : uint8_t(cp.WakeupStr.at(0));
    // Two digits, base 16, filled with zeros: the value 10 becomes "0A".
    edWakeupChar->setText(QStringLiteral("%1").arg(wakeupChar, 2, 16, QLatin1Char('0')).toUpper());
    seWakeupCount->setValue(int(qMin<qsizetype>(cp.WakeupStr.size(), kWakeupCountMax)));
    // A stored character missing from the table leaves -1, so no parity is selected. Validate
    // refuses that state where the sequence can be edited.
    int parity = -1;
    for (int i = 0; i < int(kParities.size()); ++i)
        if (kParities[std::size_t(i)].Code == cp.WakeupParity)
            parity = i;
    cbWakeupParity->setCurrentIndex(parity);
    seWakeupDelay->setValue(cp.WakeupDelay);

    // A stored option outside 0 to 2 checks none of the three buttons; with the panel shown,
    // StoreToMeter would then write 0.
    rbPasswordNone->setChecked(cp.OperatorPasswordOption == 0);
    rbPasswordAsk->setChecked(cp.OperatorPasswordOption == 1);
    rbPasswordAlways->setChecked(cp.OperatorPasswordOption == kOperatorPasswordAlways);
    // The value is shown in full width: 0x1A2B appears as 00001A2B.
    edPassword->setText(QStringLiteral("%1").arg(cp.OperatorPasswordValue, 8, 16, QLatin1Char('0')).toUpper());

    // The setChecked calls above emit no clicked signal, so the enabled states are brought into
    // line here.
    UpdateAddressControls();
    UpdateWakeupControls();
    UpdatePasswordControls();
}

void TDialogMeterParams::UpdateAddressControls()
{
    const bool primary = rbPrimary->isChecked();
    laAddress->setEnabled(primary);
    seAddress->setEnabled(primary);
    frSecAddr->SetEnabled(!primary);
}

// For other types that show the panel, the check box alone remains usable and the sequence fields
// stay greyed out.
bool TDialogMeterParams::WakeupEditable() const
{
    return m_meter.MeterType == kEditableWakeupType;
}

// cbWakeup itself is not in the list, so it can be switched back on after being cleared.
void TDialogMeterParams::UpdateWakeupControls()
{
    const bool editable = WakeupEditable() && cbWakeup->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{laWakeupChar, edWakeupChar, laWakeupCount, seWakeupCount,
                                                       laWakeupParity, cbWakeupParity, laWakeupDelay, seWakeupDelay})
        w->setEnabled(editable);
}

void TDialogMeterParams::UpdatePasswordControls()
{
    const bool always = rbPasswordAlways->isChecked();
    edPassword->setEnabled(always);
    laPasswordHex->setEnabled(always);
}

// Maps the stored option number to its button; a number outside 0 to 2 gives a null pointer, which
// the caller must check.
QRadioButton *TDialogMeterParams::PasswordOptionButton(int option) const
{
    switch (option) {
    case 0:
        return rbPasswordNone;
    case 1:
        return rbPasswordAsk;
    case 2:
        return rbPasswordAlways;
    default:
        return nullptr;
    }
}

// Stops at the first refused entry and changes nothing. Only what StoreToMeter would take over is
// checked, so the address mode, panel flags and type decide which tests run.
std::optional<TDialogMeterParams::TValidationError> TDialogMeterParams::Validate() const
{
    if (rbPrimary->isChecked()) {
        const int address = seAddress->value();
        // Refuses 251, 252 and 253; 250, 254 and 255 pass. In secondary mode this field is not
        // looked at.
        if (address >= 251 && address <= 253)
            return TValidationError{tr("Bad address."), seAddress};
    } else if (const auto field = frSecAddr->Validate()) {
        QString text;
        switch (*field) {
        case TSecAddrField::Medium:
            text = tr("Invalid medium.");
            break;
        case TSecAddrField::Version:
            text = tr("Invalid meter version.");
            break;
        case TSecAddrField::Manufacturer:
            text = tr("Invalid manufacturer code.");
            break;
        case TSecAddrField::MeterId:
            text = tr("Invalid meter ID.");
            break;
        }
        // The frame translates the field code into the control that accept will focus.
        return TValidationError{text, frSecAddr->Field(*field)};
    }
    // Tested even when cbWakeup is clear, because StoreToMeter writes the character and parity
    // under this same condition. Count and delay need no test, as their spin boxes enforce the
    // range.
    if (m_showWakeup && WakeupEditable()) {
        if (!ParseHexField(edWakeupChar->text(), 2))
            return TValidationError{HexConversionError(edWakeupChar->text()), edWakeupChar};
        if (cbWakeupParity->currentIndex() < 0)
            return TValidationError{tr("Invalid parity."), cbWakeupParity};
    }
    if (m_showPassword && rbPasswordAlways->isChecked()) {
        // Zeros go in on the left, so "1F" is read as 0000001F. StoreToMeter pads the same way,
        // and both must agree.
        const QString padded = edPassword->text().rightJustified(8, QLatin1Char('0'));
        if (!HexValue(padded))
            return TValidationError{HexConversionError(edPassword->text()), edPassword};
    }
    return std::nullopt;
}

// Can be const although it changes the meter, because m_meter is a reference and the dialog's own
// members stay untouched.
void TDialogMeterParams::StoreToMeter() const
{
    // Remembered before the next line overwrites it; the test for a changed meter below needs the
    // old mode.
    const bool wasSecondary = m_meter.UseSecondaryAddress;
    m_meter.UseSecondaryAddress = rbSecondary->isChecked();
    if (!m_meter.UseSecondaryAddress) {
        // Another address is another meter: the identity read at the old one
        // no longer says which meter the commands must find.
        if (wasSecondary || m_meter.Address != seAddress->value())
            m_meter.SecondaryAddress = TTelegramHeader();
        // Must follow the comparison above. With 5 stored in primary mode, entering 5 keeps the
        // identity, while entering 7 clears it.
        m_meter.Address = uint8_t(seAddress->value());
        m_meter.LastAddress = uint8_t(seAddress->value());
    } else {
        // Secondary mode replaces these four parts of the header and leaves Address and
        // LastAddress as they are.
        m_meter.SecondaryAddress.Id = frSecAddr->Id();
        m_meter.SecondaryAddress.Manufacturer = frSecAddr->Manufacturer();
        m_meter.SecondaryAddress.Version = frSecAddr->Version();
        m_meter.SecondaryAddress.Medium = frSecAddr->Medium();
    }
    TMeterCommParams &cp = m_meter.CommParams;
    cp.UseSND_NKE = cbSndNke->isChecked();
    // Without a chosen baud rate the meter keeps its own.
    if (cbBaudRate->currentIndex() >= 0)
        cp.Baud = cbBaudRate->currentData().toInt();
    // The on/off choice is stored for each type that shows the panel, the sequence itself only for
    // the editable type.
    if (m_showWakeup) {
        cp.UseWakeup = cbWakeup->isChecked();
        if (WakeupEditable()) {
            // Validate has already proved the text readable when accept calls this; the 0 covers a
            // direct call with unreadable text.
            const char wakeupChar = char(ParseHexField(edWakeupChar->text(), 2).value_or(0));
            // Builds the run of equal bytes: character 55 with count 3 gives three bytes of 0x55,
            // and count 0 gives an empty string.
            cp.WakeupStr = QByteArray(seWakeupCount->value(), wakeupChar);
            if (cbWakeupParity->currentIndex() >= 0)
                cp.WakeupParity = kParities[std::size_t(cbWakeupParity->currentIndex())].Code;
            cp.WakeupDelay = seWakeupDelay->value();
        }
    }
    if (m_showPassword) {
        // With neither of the other two buttons checked, the result is 0, no password.
        cp.OperatorPasswordOption = rbPasswordAlways->isChecked() ? 2 : rbPasswordAsk->isChecked() ? 1 : 0;
        // In the other two modes the stored password value is kept, so it is there again when the
        // user returns to this option.
        if (rbPasswordAlways->isChecked())
            cp.OperatorPasswordValue = HexValue(edPassword->text().rightJustified(8, QLatin1Char('0'))).value_or(0);
    }
}

// Returning without QDialog::accept keeps exec running, which is how the dialog stays open after
// an error.
void TDialogMeterParams::accept()
{
    if (const auto error = Validate()) {
        QMessageBox::critical(this, tr("Error"), error->Text);
        // Focus is set after the message box has closed, since critical() blocks until then.
        if (error->Field)
            error->Field->setFocus();
        return;
    }
    // Stores before closing, so the meter is already up to date when exec returns to
    // EditMeterParams.
    StoreToMeter();
    QDialog::accept();
}

// Blocks until the dialog closes. The dialog keeps a reference to meter, which must therefore stay
// alive during the call.
bool EditMeterParams(QWidget *parent, TMeter &meter)
{
    TDialogMeterParams dialog(meter, parent);
    return dialog.exec() == QDialog::Accepted;
}
