/*
 * Keeps two pulse inputs inside the meter's RAM image and the pulse output in its own members, and
 * lets both be set, commanded and read back. SimPulsePlaces picks the addresses for a layout,
 * WriteInitial fills them once from the parsed setup, and from then on Input reads RAM afresh for
 * the block 60h bytes, the bus answers and the state report. A change to RAM by any route
 * therefore shows at once, while the output changes only through Command. The RAM image has to
 * cover the chosen places before WriteInitial, Input or Command runs.
 */
#include "sim_fw2_pulse.h"

#include "sim_device.h"
#include "sim_telegram.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbustypes.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("sim_fw2_pulse", text); }

const QByteArray kE5(1, char(0xE5));

// Keeps the low n bytes of v, least significant first, and drops the rest; a negative index cast
// to unsigned comes out as its two's complement.
QByteArray Le(uint32_t v, int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char((v >> (8 * i)) & 0xFF);
    return b;
}

// Needs four bytes from at on. It starts with the highest byte, at + 3, so FF FF FF FF gives -1.
int32_t LeSigned(const QByteArray &b, int at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(b.at(at + i));
    return int32_t(v);
}

// Up to eight decimal digits as text ("00012345") or a whole number.
uint32_t EightDigits(const QJsonObject &o, const char *key)
{
    const QString k = QLatin1String(key);
    if (!o.contains(k))
        return 0;
    const QJsonValue v = o.value(k);
    if (v.isString()) {
        const QString t = v.toString();
        // An empty text is refused, and the digits are compared as ASCII because other scripts
        // have digits too. Eight digits reach at most 99999999, so toUInt cannot overflow.
        bool ok = t.size() >= 1 && t.size() <= 8;
        for (QChar c : t)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!ok)
            throw ESimFieldError(k, tr("must be up to 8 decimal digits"));
        return t.toUInt();
    }
    return uint32_t(SimDeviceWhole(o, key, 0, 99999999, 0));
}

// Stops at the first unknown key, so a misspelt field raises an error instead of silently leaving
// its default.
void CheckKeys(const QJsonObject &o, const QStringList &known)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            throw ESimFieldError(it.key(), tr("unknown field"));
}

TSimPulseInputSetup ParseInput(const QJsonObject &o)
{
    CheckKeys(o, {"id", "address", "fabrication_number", "medium", "index", "scaling", "pulse_weight", "comment"});
    TSimPulseInputSetup s;
    s.Id = EightDigits(o, "id");
    s.Address = uint8_t(SimDeviceWhole(o, "address", 0, 250, 0));
    s.FabricationNumber = EightDigits(o, "fabrication_number");
    s.Medium = uint8_t(SimDeviceWhole(o, "medium", 0, 255, 7));
    s.Index = int32_t(SimDeviceWhole(o, "index", -2147483648.0, 2147483647.0, 0));
    s.Scaling = uint8_t(SimDeviceWhole(o, "scaling", 0, 3, 3));
    s.PulseWeight = SimDeviceNumber(o, "pulse_weight", -1e30, 1e30, 1.0);
    return s;
}

// The VIF of an input's index: litres to cubic metres for the waters and
// gas, watt-hours to kilowatt-hours for heat and electricity, so that the
// record carries the index's own decimals; a dimensionless count otherwise.
QByteArray IndexVib(uint8_t medium, uint8_t scaling)
{
    // With scaling 3 a water index counts litres: n = 3 gives VIF 13h, 10^-3 m3. The same n gives
    // 03h, whole watt-hours, for heat. A command can store any decimals byte, so the clamp keeps n
    // within the three low bits of the VIF; a scaling of 200 gives n = 0 rather than another unit.
    const int n = std::clamp(6 - int(scaling), 0, 7);
    switch (medium) {
    case 3: case 6: case 7: case 21: case 22:
        return QByteArray(1, char(0x10 + n));  // 10^(n-6) m3
    case 2: case 4: case 12: case 13:
        return QByteArray(1, char(0x00 + n));  // 10^(n-3) Wh
    default:
        return QByteArray::fromHex("FD3A");    // dimensionless
    }
}

}  // namespace

TSimFw2PulseSetup ParseSimFw2Pulse(const QJsonObject &fw2)
{
    TSimFw2PulseSetup s;
    if (fw2.contains(QStringLiteral("pulse_inputs"))) {
        const QJsonValue v = fw2.value(QStringLiteral("pulse_inputs"));
        const QJsonArray a = v.toArray();
        // toArray gives an empty array for any other kind of value. Both inputs have to be
        // present, even if one is an empty object that takes the defaults.
        if (!v.isArray() || a.size() != 2 || !a[0].isObject() || !a[1].isObject())
            throw ESimFieldError(QStringLiteral("pulse_inputs"), tr("must be two objects, one per input"));
        for (int k = 0; k < 2; ++k) {
            try {
                s.Inputs[size_t(k)] = ParseInput(a[k].toObject());
            } catch (const ESimFieldError &e) {
                // The inner error names only the field; the prefix tells the inputs apart, so a
                // bad address of the second one is reported as pulse_inputs[1].address.
                throw ESimFieldError(QStringLiteral("pulse_inputs[%1].").arg(k) + e.Field(),
                                     QString::fromStdString(e.what()));
            }
        }
    }
    if (fw2.contains(QStringLiteral("pulse_output"))) {
        const QJsonValue v = fw2.value(QStringLiteral("pulse_output"));
        if (!v.isObject())
            throw ESimFieldError(QStringLiteral("pulse_output"), tr("must be an object"));
        const QJsonObject o = v.toObject();
        try {
            CheckKeys(o, {"mode", "value_125", "type_65", "value_65", "comment"});
            s.Output.Mode = uint8_t(SimDeviceWhole(o, "mode", 0, 255, 0));
            s.Output.Value125 = SimDeviceNumber(o, "value_125", -1e30, 1e30, 1.0);
            s.Output.Type65 = uint8_t(SimDeviceWhole(o, "type_65", 0, 255, 0x01));
            s.Output.Value65 = SimDeviceNumber(o, "value_65", -1e30, 1e30, 0.01);
        } catch (const ESimFieldError &e) {
            throw ESimFieldError(QStringLiteral("pulse_output.") + e.Field(), QString::fromStdString(e.what()));
        }
    }
    return s;
}

// newLayout matters only for type 4 and compilerVersion only for type 7; every type not named here
// falls through to the last layout.
TSimPulsePlaces SimPulsePlaces(int type, bool newLayout, uint16_t compilerVersion)
{
    // Indexes, IDs with weights, parameters, media.
    if (type == 4 && !newLayout)
        return {0x0218, 0x0232, 0x0244, 0x024E, true};
    if (type == 4)
        return {0x111C, 0x114E, 0x1160, 0x116A, true};
    if (type == 5)
        return {0x021C, 0x024E, 0x0260, 0x026A, true};
    // Types 2, 7, 8 and 10; builds 206 to 255 of type 7 moved the parameters.
    const bool moved = type == 7 && compilerVersion >= 206 && compilerVersion <= 255;
    return {0x0210, 0x0254, uint16_t(moved ? 0x052C : 0x0526), 0x0530, false};
}

TSimFw2Pulse::TSimFw2Pulse(const TSimFw2PulseSetup &setup, const TSimPulsePlaces &places)
    : m_at(places), m_output(setup.Output), m_initial(setup.Inputs)
{
}

// Overwrites exactly as many bytes as it is given, so the image keeps its length and the addresses
// behind stay valid, provided the range lies inside ram.
void TSimFw2Pulse::Put(QByteArray &ram, int at, const QByteArray &bytes) const
{
    ram.replace(at, bytes.size(), bytes);
}

void TSimFw2Pulse::WriteInitial(QByteArray &ram) const
{
    for (int k = 0; k < 2; ++k) {
        const TSimPulseInputSetup &s = m_initial[size_t(k)];
        Put(ram, m_at.Values + 4 * k, Le(uint32_t(s.Index), 4));
        const QByteArray id = FloatToBcd(s.Id, 4);
        const QByteArray weight = FloatToReal32(s.PulseWeight);
        // With weights first, places from 0232h hold the weights at 0232h and 0236h and the IDs at
        // 023Ah and 023Eh. Otherwise each input has a group 10 bytes apart: from 0254h, ID 0254h
        // and weight 0258h, then 025Eh and 0262h. Input and Command repeat this arithmetic, so a
        // change has to be made in all three.
        if (m_at.WeightsFirst) {
            Put(ram, m_at.Ids + 4 * k, weight);
            Put(ram, m_at.Ids + 8 + 4 * k, id);
        } else {
            Put(ram, m_at.Ids + 10 * k, id);
            Put(ram, m_at.Ids + 10 * k + 4, weight);
        }
        // Offsets within the parameters: addresses at 0 and 1, fabrication numbers at 2 and 6,
        // media at 10 and 11, decimals at 12 and 13.
        Put(ram, m_at.Params + k, Le(s.Address, 1));
        Put(ram, m_at.Params + 2 + 4 * k, FloatToBcd(s.FabricationNumber, 4));
        Put(ram, m_at.Params + 12 + k, Le(s.Scaling, 1));
    }
    // The media sit in the parameters and once more where the logger reads
    // them. On the type-7 builds that moved the parameters that place lies
    // inside them, over the upper digits of fabrication number 1: the media
    // written last win there, as in the firmware's memory.
    const QByteArray media = Le(m_initial[0].Medium, 1) + Le(m_initial[1].Medium, 1);
    // In the other layouts both writes hit the same two bytes, for example 0526h + 10 = 0530h.
    // With the parameters at 052Ch, fabrication number 1 fills 052Eh to 0531h and the second write
    // replaces its last two bytes.
    Put(ram, m_at.Params + 10, media);
    Put(ram, m_at.Media, media);
}

// k has to be 0 or 1. ID, fabrication number and weight are handed on as raw bytes, without a
// check that they are valid BCD or a usable number.
TSimFw2Pulse::TInput TSimFw2Pulse::Input(const QByteArray &ram, int k) const
{
    TInput in;
    in.Index = LeSigned(ram, m_at.Values + 4 * k);
    if (m_at.WeightsFirst) {
        in.WeightSingle = ram.mid(m_at.Ids + 4 * k, 4);
        in.IdBcd = ram.mid(m_at.Ids + 8 + 4 * k, 4);
    } else {
        in.IdBcd = ram.mid(m_at.Ids + 10 * k, 4);
        in.WeightSingle = ram.mid(m_at.Ids + 10 * k + 4, 4);
    }
    in.Address = uint8_t(ram.at(m_at.Params + k));
    in.FabricationBcd = ram.mid(m_at.Params + 2 + 4 * k, 4);
    in.Medium = uint8_t(ram.at(m_at.Params + 10 + k));
    in.Scaling = uint8_t(ram.at(m_at.Params + 12 + k));
    return in;
}

// Each case checks its arguments before its first write, so a refused command changes neither RAM
// nor the output settings.
std::optional<QByteArray> TSimFw2Pulse::Command(QByteArray &ram, const QByteArray &c, QString &note)
{
    if (c.size() < 2 || uint8_t(c.at(0)) != 0x20)
        return std::nullopt;
    const uint8_t code = uint8_t(c.at(1));
    // Counts only the bytes after 20h and the code, and requires the exact number; on a mismatch
    // it fills note, and the caller returns the empty answer that stands for a refusal.
    auto length = [&](int arguments) {
        if (c.size() == 2 + arguments)
            return true;
        note = QStringLiteral("pulse command %1h refused: %2 argument bytes, %3 expected")
                   .arg(code, 2, 16, QLatin1Char('0'))
                   .arg(c.size() - 2)
                   .arg(arguments);
        return false;
    };
    switch (code) {
    case 0x7C:
    case 0x7D: {  // an input's ID
        if (!length(4))
            return QByteArray();
        const int k = code - 0x7C;
        // The four bytes go in unchecked. Four zero bytes take the input off the bus, since
        // AnswerAt skips such an ID.
        Put(ram, m_at.WeightsFirst ? m_at.Ids + 8 + 4 * k : m_at.Ids + 10 * k, c.mid(2, 4));
        return kE5;
    }
    case 0x7A:
    case 0x7B: {  // an input's bus address
        if (!length(1))
            return QByteArray();
        // 250 is the highest primary address a meter on the M-Bus can have; the values above it
        // are reserved or have special uses.
        if (uint8_t(c.at(2)) > 250) {
            note = QStringLiteral("pulse input address %1 refused").arg(uint8_t(c.at(2)));
            return QByteArray();
        }
        Put(ram, m_at.Params + (code - 0x7A), c.mid(2, 1));
        return kE5;
    }
    case 0x7E:
    case 0x7F: {  // fabrication number, index, medium, decimals, pulse weight
        if (!length(14))
            return QByteArray();
        const int k = code - 0x7E;
        double index = 0;
        // The index arrives as BCD but RAM keeps it in binary: 12345 is stored as 39 30 00 00. The
        // argument bytes are the fabrication number at 2, index at 6, medium at 10, decimals at 11
        // and weight at 12.
        if (!TryBcdToFloat(c.constData() + 6, 4, index)) {
            note = QStringLiteral("pulse input index refused: no BCD number");
            return QByteArray();
        }
        // The fabrication number has to go in before the media, because in the moved type-7 layout
        // the media place overlaps it and the later write wins, as in WriteInitial.
        Put(ram, m_at.Params + 2 + 4 * k, c.mid(2, 4));
        Put(ram, m_at.Values + 4 * k, Le(uint32_t(int32_t(index)), 4));
        Put(ram, m_at.Params + 10 + k, c.mid(10, 1));
        Put(ram, m_at.Media + k, c.mid(10, 1));
        Put(ram, m_at.Params + 12 + k, c.mid(11, 1));
        Put(ram, m_at.WeightsFirst ? m_at.Ids + 4 * k : m_at.Ids + 10 * k + 4, c.mid(12, 4));
        return kE5;
    }
    case 0x65:  // output mode and the value of the 125 ms pulses
        if (!length(5))
            return QByteArray();
        // The output settings live in m_output, not in ram, so a write to RAM does not change
        // them.
        m_output.Mode = uint8_t(c.at(2));
        m_output.Value125 = Real32ToFloat(c.mid(3, 4));
        return kE5;
    case 0x6A:  // type and value of the 65 ms pulses
        if (!length(5))
            return QByteArray();
        m_output.Type65 = uint8_t(c.at(2));
        m_output.Value65 = Real32ToFloat(c.mid(3, 4));
        return kE5;
    default:
        return std::nullopt;
    }
}

// Adds up to 38 bytes, which fill offsets 2 to 39 exactly. The order here belongs to the block and
// stays the same whichever way RAM orders weights and IDs.
QByteArray TSimFw2Pulse::Block60Inputs(const QByteArray &ram) const
{
    const TInput a = Input(ram, 0), b = Input(ram, 1);
    QByteArray out;
    out += Le(uint32_t(a.Index), 4) + Le(uint32_t(b.Index), 4);  // indexes
    out += a.WeightSingle + b.WeightSingle;                        // pulse weights
    out += a.IdBcd + b.IdBcd;                                      // IDs
    out += Le(a.Address, 1) + Le(b.Address, 1);                    // bus addresses
    out += a.FabricationBcd + b.FabricationBcd;                    // fabrication numbers
    out += Le(a.Medium, 1) + Le(b.Medium, 1);                      // media
    out += Le(a.Scaling, 1) + Le(b.Scaling, 1);                    // decimals
    return out;
}

QByteArray TSimFw2Pulse::Block60Output() const
{
    // The 65 ms value comes before the 125 ms one, and its type closes the ten bytes.
    return Le(m_output.Mode, 1) + FloatToReal32(m_output.Value65) + FloatToReal32(m_output.Value125) +
           Le(m_output.Type65, 1);
}

std::optional<QByteArray> TSimFw2Pulse::AnswerAt(const QByteArray &ram, uint8_t c, uint8_t address,
                                                 const TSimMeterConfig &meter)
{
    for (int k = 0; k < 2; ++k) {
        const TInput in = Input(ram, k);
        // Input 0 is tried first, so it alone answers if both inputs have the same address.
        // Without an ID an input does not answer, whatever its address.
        if (in.Address != address || in.IdBcd == QByteArray(4, '\0'))
            continue;
        // Masks out the frame count bit and its valid bit (20h and 10h), so the REQ_UD2 forms 5Bh
        // and 7Bh both become 4Bh.
        const uint8_t fn = c & 0x4F;
        if (fn == 0x40)  // SND_NKE
            return kE5;
        // An empty answer means the input is addressed but stays silent, unlike nullopt, which
        // says that no input is at this address.
        if (fn != 0x4B)  // only REQ_UD2 besides
            return QByteArray();
        TSimRecord index;
        // DIF 04h announces a 32-bit integer. The index goes out raw and the VIF carries its
        // decimals: 12345 with scaling 3 on a water input reads as 12.345 m3.
        index.DIB = QByteArray(1, char(0x04));
        index.VIB = IndexVib(in.Medium, in.Scaling);
        index.Value = QJsonValue(double(in.Index));
        TSimTelegram t;
        t.UserData = BuildVariableUserData({index}, 0, TSimByteOrder::LsbFirst, TSimMore::LastTelegram, {});
        t.CountAccess = true;
        TSimMeterConfig identity = meter;
        // The BCD bytes are joined so that the hexadecimal digits read as the ID: 78 56 34 12
        // gives 12345678h. The cast to uint8_t has to come before widening, or a byte from 80h on
        // could be sign-extended into the higher digits.
        identity.Id = uint32_t(uint8_t(in.IdBcd.at(0))) | uint32_t(uint8_t(in.IdBcd.at(1))) << 8 |
                      uint32_t(uint8_t(in.IdBcd.at(2))) << 16 | uint32_t(uint8_t(in.IdBcd.at(3))) << 24;
        identity.Medium = in.Medium;
        // Both inputs share this access counter; it goes up after each data answer and wraps from
        // 255 to 0.
        return BuildAnswerFrame(t, identity, address, m_access++);
    }
    return std::nullopt;
}

QJsonObject TSimFw2Pulse::StateJson(const QByteArray &ram) const
{
    QJsonArray inputs;
    for (int k = 0; k < 2; ++k) {
        const TInput in = Input(ram, k);
        // ID and fabrication number appear in stored byte order, so the ID 12345678 shows as
        // 78563412.
        inputs.append(QJsonObject{{"id", QString::fromLatin1(in.IdBcd.toHex())},
                                  {"address", in.Address},
                                  {"fabrication_number", QString::fromLatin1(in.FabricationBcd.toHex())},
                                  {"medium", in.Medium},
                                  {"index", in.Index},
                                  {"scaling", in.Scaling},
                                  {"pulse_weight", Real32ToFloat(in.WeightSingle)}});
    }
    return QJsonObject{{"pulse_inputs", inputs},
                       {"pulse_output", QJsonObject{{"mode", m_output.Mode},
                                                    {"value_125", m_output.Value125},
                                                    {"type_65", m_output.Type65},
                                                    {"value_65", m_output.Value65}}}};
}
