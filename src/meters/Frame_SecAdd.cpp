/*
 * Edits a meter's secondary address as hexadecimal text and keeps the converted numbers beside it.
 * SetAddress unpacks the packed word into the stored values and writes the fields; each later edit
 * passes through a textChanged handler, which stores a new value only when the text converts. The
 * manufacturer code and its letters rewrite each other, and m_updating stops those writes from
 * coming back through the handlers. Stored values can lag behind the text, so Validate has to pass
 * before they are read as what the user sees.
 */
#include "meters/Frame_SecAdd.h"

#include "mbus/un_mbustypes.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

namespace {

// Pads with zeros on the left but does not cut longer numbers: Hex(0x2C, 4) gives "002C".
QString Hex(uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Keeps the letter field upper-case as the user types.
class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the input in place and accepts whatever it holds, digits included;
    // ManufacturerCodeFromLetters turns down what is not a letter.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

}  // namespace

std::optional<uint32_t> ParseHexField(const QString &text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    uint32_t value = 0;
    for (QChar c : text) {
        int digit = -1;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        if (digit < 0)
            return std::nullopt;
        // "2C" gives 2 * 16 + 12 = 44. The frame asks for at most 8 digits, which fill the 32
        // bits; a ninth would push the first one out.
        value = value * 16 + uint32_t(digit);
    }
    return value;
}

std::optional<uint16_t> ManufacturerCodeFromLetters(const QString &letters)
{
    if (letters.size() != 3)
        return std::nullopt;
    uint32_t code = 0;
    for (QChar c : letters) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return std::nullopt;
        // Base 32 with A counting as 1: "ABC" gives 1 * 1024 + 2 * 32 + 3 = 1091, or 0x0443. "ZZZ"
        // gives 0x6B5A, so the cast to 16 bits loses nothing.
        code = code * 32 + uint32_t(c.unicode() - 64);
    }
    return uint16_t(code);
}

TFrSecAddr::TFrSecAddr(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrSecAddr"));
    laId = new QLabel(this);
    laManufacturer = new QLabel(this);
    laVersion = new QLabel(this);
    laMedium = new QLabel(this);
    edId = new QLineEdit(this);
    edId->setObjectName(QStringLiteral("edId"));
    // The length limits of the hexadecimal fields match the digit counts passed to ParseHexField;
    // change them together.
    edId->setMaxLength(8);
    edManufacturer = new QLineEdit(this);
    edManufacturer->setObjectName(QStringLiteral("edManufacturer"));
    edManufacturer->setMaxLength(4);
    edManufacturerText = new QLineEdit(this);
    edManufacturerText->setObjectName(QStringLiteral("edManufacturerText"));
    edManufacturerText->setMaxLength(3);
    edManufacturerText->setValidator(new TUpperCaseValidator(edManufacturerText));
    edVersion = new QLineEdit(this);
    edVersion->setObjectName(QStringLiteral("edVersion"));
    edVersion->setMaxLength(2);
    edMedium = new QLineEdit(this);
    edMedium->setObjectName(QStringLiteral("edMedium"));
    edMedium->setMaxLength(2);
    // Each field as wide as its digits, so the frame reads as one address.
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('W'));
    edId->setFixedWidth(charWidth * 8 + 12);
    for (QLineEdit *edit : {edManufacturer, edManufacturerText})
        edit->setFixedWidth(charWidth * 4 + 12);
    for (QLineEdit *edit : {edVersion, edMedium})
        edit->setFixedWidth(charWidth * 2 + 12);
    laId->setBuddy(edId);
    laManufacturer->setBuddy(edManufacturer);
    laVersion->setBuddy(edVersion);
    laMedium->setBuddy(edMedium);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(laId, 0, 0);
    grid->addWidget(edId, 0, 1, 1, 2);
    grid->addWidget(laManufacturer, 1, 0);
    grid->addWidget(edManufacturer, 1, 1);
    grid->addWidget(edManufacturerText, 1, 2);
    grid->addWidget(laVersion, 2, 0);
    grid->addWidget(edVersion, 2, 1);
    grid->addWidget(laMedium, 3, 0);
    grid->addWidget(edMedium, 3, 1);
    // The empty fourth column takes the spare width, so the fixed-width edits stay together on the
    // left.
    grid->setColumnStretch(3, 1);

    connect(edId, &QLineEdit::textChanged, this, &TFrSecAddr::OnIdEdited);
    connect(edManufacturer, &QLineEdit::textChanged, this, &TFrSecAddr::OnManufacturerEdited);
    connect(edManufacturerText, &QLineEdit::textChanged, this, &TFrSecAddr::OnLettersEdited);
    connect(edVersion, &QLineEdit::textChanged, this, &TFrSecAddr::OnVersionEdited);
    connect(edMedium, &QLineEdit::textChanged, this, &TFrSecAddr::OnMediumEdited);
    RetranslateUi();
    SetAddress(0, 0);
}

void TFrSecAddr::RetranslateUi()
{
    laId->setText(tr("Meter ID"));
    laManufacturer->setText(tr("Manufacturer (H)"));
    laVersion->setText(tr("Version (H)"));
    laMedium->setText(tr("Medium (H)"));
}

void TFrSecAddr::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(event);
}

// The word 0x07010443 splits into manufacturer 0x0443, version 0x01 and medium 0x07.
void TFrSecAddr::SetAddress(uint32_t id, uint32_t manufacturerVersionMedium)
{
    m_id = id;
    m_manufacturer = uint16_t(manufacturerVersionMedium & 0xFFFF);
    m_version = uint8_t((manufacturerVersionMedium >> 16) & 0xFF);
    m_medium = uint8_t((manufacturerVersionMedium >> 24) & 0xFF);
    // setText emits textChanged before it returns, so the flag has to cover all these calls.
    // Otherwise the letters could write their own code back, and as three letters reach only
    // 0x6B5A, a larger code would be lost.
    m_updating = true;
    edId->setText(Hex(m_id, 8));
    edManufacturer->setText(Hex(m_manufacturer, 4));
    edManufacturerText->setText(ManufacturerToText(m_manufacturer));
    edVersion->setText(Hex(m_version, 2));
    edMedium->setText(Hex(m_medium, 2));
    m_updating = false;
}

uint32_t TFrSecAddr::ManufacturerVersionMedium() const
{
    // The casts come before the shifts because a uint8_t is promoted to a signed int, where a
    // medium of 0x80 or more would not fit after moving up 24 bits.
    return uint32_t(m_manufacturer) | (uint32_t(m_version) << 16) | (uint32_t(m_medium) << 24);
}

// Checks the text and not the stored values, which still hold the last text that converted. The
// letters are not checked, since the code field beside them decides the manufacturer.
std::optional<TSecAddrField> TFrSecAddr::Validate() const
{
    if (!ParseHexField(edMedium->text().left(2), 2))
        return TSecAddrField::Medium;
    if (!ParseHexField(edVersion->text().left(2), 2))
        return TSecAddrField::Version;
    if (!ParseHexField(edManufacturer->text(), 4))
        return TSecAddrField::Manufacturer;
    if (!ParseHexField(edId->text(), 8))
        return TSecAddrField::MeterId;
    return std::nullopt;
}

QLineEdit *TFrSecAddr::Field(TSecAddrField field) const
{
    switch (field) {
    case TSecAddrField::Medium:
        return edMedium;
    case TSecAddrField::Version:
        return edVersion;
    case TSecAddrField::Manufacturer:
        return edManufacturer;
    case TSecAddrField::MeterId:
        return edId;
    }
    return nullptr;
}

void TFrSecAddr::SetEnabled(bool on)
{
    // The list type is spelled out because labels and edits have different pointer types, from
    // which no common one would be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{laId, laManufacturer, laVersion, laMedium, edId, edManufacturer,
                                                       edManufacturerText, edVersion, edMedium})
        w->setEnabled(on);
}

void TFrSecAddr::OnIdEdited(const QString &text)
{
    if (m_updating)
        return;
    // The digits are read as hexadecimal, so "12345678" is stored as 0x12345678. A partly typed
    // "12" is stored as 0x12, and an emptied field leaves the last ID in place.
    if (const auto value = ParseHexField(text, 8))
        m_id = *value;
}

void TFrSecAddr::OnManufacturerEdited(const QString &text)
{
    if (m_updating)
        return;
    const auto value = ParseHexField(text, 4);
    if (!value)
        return;
    m_manufacturer = uint16_t(*value);
    // Keeps OnLettersEdited from answering this write. It could otherwise reformat the code field
    // under the user's cursor, turning a first "4" into "0004".
    m_updating = true;
    edManufacturerText->setText(ManufacturerToText(m_manufacturer));
    m_updating = false;
}

void TFrSecAddr::OnLettersEdited(const QString &text)
{
    if (m_updating)
        return;
    // With fewer than three letters nothing converts, so the hexadecimal code keeps its previous
    // value until the third letter is typed.
    const auto code = ManufacturerCodeFromLetters(text.toUpper());
    if (!code)
        return;
    m_manufacturer = *code;
    m_updating = true;
    edManufacturer->setText(Hex(m_manufacturer, 4));
    m_updating = false;
}

void TFrSecAddr::OnVersionEdited(const QString &text)
{
    if (m_updating)
        return;
    // A single digit counts as the low one, so "7" stores 0x07; two digits are at most 0xFF and
    // fit the byte.
    if (const auto value = ParseHexField(text.left(2), 2))
        m_version = uint8_t(*value);
}

void TFrSecAddr::OnMediumEdited(const QString &text)
{
    if (m_updating)
        return;
    if (const auto value = ParseHexField(text.left(2), 2))
        m_medium = uint8_t(*value);
}
