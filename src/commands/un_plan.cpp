/*
 * Turns the JSON text of a plan into checked settings for each meter, or into one message that
 * says what is wrong. ParsePlan walks the document from the outside in, and its helpers check one
 * value each and throw TRefuse at the first fault. ParsePlan catches that and returns it as a
 * TPlanError, so a refusal does not leave as an exception. Once each meter has been parsed by
 * itself, a second pass compares the meters with one another. Nothing here talks to a meter.
 */
#include "commands/un_plan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <map>
#include <set>

namespace {

// The messages of a refused plan are for the technician who wrote the file.
struct TRefuse {
    QString Message;
};

// Being noreturn lets a function such as Switch end in a refusal without a return value after it.
[[noreturn]] void Refuse(const QString &message)
{
    throw TRefuse{message};
}

int IntegerIn(const QJsonValue &v, const QString &where, int low, int high)
{
    if (!v.isDouble() || v.toDouble() != double(qint64(v.toDouble())) || v.toDouble() < low || v.toDouble() > high)
        Refuse(QStringLiteral("%1 must be a whole number from %2 to %3.").arg(where).arg(low).arg(high));
    return int(v.toDouble());
}

// A value that is neither a boolean nor text gives an empty string and so ends in the refusal. The
// words are case-sensitive: "On" is refused.
bool Switch(const QJsonValue &v, const QString &where)
{
    if (v.isBool())
        return v.toBool();
    if (v.toString() == QLatin1String("on"))
        return true;
    if (v.toString() == QLatin1String("off"))
        return false;
    Refuse(QStringLiteral("%1 must be true, false, \"on\" or \"off\".").arg(where));
}

// A misspelt field would otherwise be dropped in silence: "telegram" in place of "telegrams" stops
// the plan here.
void OnlyKnown(const QJsonObject &o, const QStringList &known, const QString &where)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            Refuse(QStringLiteral("%1: unknown field \"%2\" (known: %3).").arg(where, it.key(), known.join(QStringLiteral(", "))));
}

// Only fields that are present get a value; the others stay empty, which later means "leave as it
// is". A field given as null counts as present and is refused by its own check.
TPlanSettings ParseSettings(const QJsonObject &o, const QString &where)
{
    OnlyKnown(o,
              {QStringLiteral("address"), QStringLiteral("id"), QStringLiteral("location"), QStringLiteral("datetime"),
               QStringLiteral("averaging"), QStringLiteral("storage-date"), QStringLiteral("bus-credit"),
               QStringLiteral("telegrams"), QStringLiteral("collision-detection"), QStringLiteral("device")},
              where);
    TPlanSettings s;
    const auto field = [&](const char *name) { return where + QStringLiteral(" \"") + QLatin1String(name) + QLatin1Char('"'); };
    if (o.contains(QLatin1String("address")))
        s.Address = IntegerIn(o.value(QLatin1String("address")), field("address"), 0, 250);
    if (o.contains(QLatin1String("id"))) {
        // A JSON number yields an empty string here and is refused. The ID has to be text because
        // JSON numbers cannot keep leading zeros.
        const QString text = o.value(QLatin1String("id")).toString();
        static const QRegularExpression digits(QStringLiteral("^[0-9]{8}$"));
        if (!digits.match(text).hasMatch())
            Refuse(QStringLiteral("%1 must be eight decimal digits as text, e.g. \"12345678\".").arg(field("id")));
        // Reading decimal digits in base 16 packs one digit into each half byte: "12345678"
        // becomes 0x12345678, the BCD form that MeterIdData sends.
        s.Id = text.toUInt(nullptr, 16);
    }
    // Eight digits is also the limit of CustomerLocationData, which would cut off anything above
    // it.
    if (o.contains(QLatin1String("location")))
        s.Location = uint32_t(IntegerIn(o.value(QLatin1String("location")), field("location"), 0, 99999999));
    if (o.contains(QLatin1String("datetime"))) {
        const QString text = o.value(QLatin1String("datetime")).toString();
        // "now" is kept as a flag, so the plan itself holds no clock time that could grow old
        // before it is used.
        if (text == QLatin1String("now")) {
            s.DateTimeNow = true;
        } else {
            const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm"));
            if (!time.isValid())
                Refuse(QStringLiteral("%1 must be \"now\" or YYYY-MM-DDTHH:MM.").arg(field("datetime")));
            s.DateTime = time;
        }
    }
    if (o.contains(QLatin1String("averaging")))
        s.Averaging = IntegerIn(o.value(QLatin1String("averaging")), field("averaging"), 0, 1440);
    if (o.contains(QLatin1String("storage-date"))) {
        // Dates that do not exist, such as 2026-02-30, come out invalid and are refused as well.
        const QDate date = QDate::fromString(o.value(QLatin1String("storage-date")).toString(), Qt::ISODate);
        if (!date.isValid())
            Refuse(QStringLiteral("%1 must be YYYY-MM-DD.").arg(field("storage-date")));
        s.StorageDate = date;
    }
    if (o.contains(QLatin1String("bus-credit")))
        s.BusCredit = Switch(o.value(QLatin1String("bus-credit")), field("bus-credit"));
    if (o.contains(QLatin1String("telegrams")))
        s.Telegrams = IntegerIn(o.value(QLatin1String("telegrams")), field("telegrams"), 0, 255);
    if (o.contains(QLatin1String("collision-detection")))
        s.CollisionDetection = Switch(o.value(QLatin1String("collision-detection")), field("collision-detection"));
    // Only the shape is checked at this point; the object's fields are passed on as they are.
    if (o.contains(QLatin1String("device"))) {
        if (!o.value(QLatin1String("device")).isObject())
            Refuse(QStringLiteral("%1 must be an object as device config --apply takes it.").arg(field("device")));
        s.Device = o.value(QLatin1String("device")).toObject();
    }
    return s;
}

}  // namespace

// Presence counts, not the value: an address of 0 or a bus credit of false still makes the
// settings non-empty.
bool TPlanSettings::IsEmpty() const
{
    return !Address && !Id && !Location && !DateTimeNow && !DateTime && !Averaging && !StorageDate && !BusCredit
           && !Telegrams && !CollisionDetection && !Device;
}

QString TPlanMeter::Name() const
{
    return QStringLiteral("meter %1 (%2)")
        .arg(Index)
        .arg(Address ? QStringLiteral("address %1").arg(*Address) : SecondaryAddress);
}

// A new address wins over the present one: a meter found at 4 and set to 9 gives 9. One found by
// secondary address with no new address gives nothing and stays out of the clash check.
std::optional<int> TPlanMeter::FinalAddress() const
{
    return Set.Address ? Set.Address : Address;
}

std::variant<TPlan, TPlanError> ParsePlan(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return TPlanError{QStringLiteral("The plan is no JSON document: %1 at byte %2.")
                              .arg(error.errorString())
                              .arg(error.offset)};
    try {
        if (!doc.isObject())
            Refuse(QStringLiteral("The plan must be a JSON object with a list \"meters\"."));
        const QJsonObject root = doc.object();
        OnlyKnown(root, {QStringLiteral("meters")}, QStringLiteral("The plan"));
        if (!root.value(QLatin1String("meters")).isArray() || root.value(QLatin1String("meters")).toArray().isEmpty())
            Refuse(QStringLiteral("The plan must list its meters under \"meters\"."));
        TPlan plan;
        int index = 0;
        for (const QJsonValue &v : root.value(QLatin1String("meters")).toArray()) {
            ++index;
            const QString where = QStringLiteral("Meter %1").arg(index);
            if (!v.isObject())
                Refuse(QStringLiteral("%1 must be an object.").arg(where));
            const QJsonObject o = v.toObject();
            OnlyKnown(o,
                      {QStringLiteral("address"), QStringLiteral("secondary_address"), QStringLiteral("baud"),
                       QStringLiteral("type"), QStringLiteral("set")},
                      where);
            TPlanMeter m;
            m.Index = index;
            const bool byAddress = o.contains(QLatin1String("address"));
            const bool bySecondary = o.contains(QLatin1String("secondary_address"));
            // Equal flags mean both fields or neither, so one comparison covers both faults.
            if (byAddress == bySecondary)
                Refuse(QStringLiteral("%1 needs exactly one of \"address\" and \"secondary_address\".").arg(where));
            if (byAddress)
                m.Address = IntegerIn(o.value(QLatin1String("address")), where + QStringLiteral(" \"address\""), 0, 250);
            if (bySecondary) {
                // Upper case comes first, so lower-case input passes the pattern and two spellings
                // of one address are recognised as the same below.
                m.SecondaryAddress = o.value(QLatin1String("secondary_address")).toString().toUpper();
                static const QRegularExpression form(
                    QStringLiteral("^[0-9F]{8}-[A-Z@F]{3}(-[0-9A-F]{2}){2}$"));
                if (!form.match(m.SecondaryAddress).hasMatch())
                    Refuse(QStringLiteral("%1 \"secondary_address\" must read ID-MAN-VE-ME, e.g. 12345678-QXA-60-04.")
                               .arg(where));
            }
            if (o.contains(QLatin1String("baud"))) {
                // The range gives a clear message for far-off values; the list then refuses those
                // in between, such as 1000.
                const int baud = IntegerIn(o.value(QLatin1String("baud")), where + QStringLiteral(" \"baud\""), 300, 38400);
                if (baud != 300 && baud != 600 && baud != 1200 && baud != 2400 && baud != 4800 && baud != 9600
                    && baud != 19200 && baud != 38400)
                    Refuse(QStringLiteral("%1 \"baud\" is no M-Bus baud rate.").arg(where));
                m.Baud = baud;
            }
            if (o.contains(QLatin1String("type")))
                m.Type = IntegerIn(o.value(QLatin1String("type")), where + QStringLiteral(" \"type\""), 0, 255);
            // A missing "set" fails here too, while an empty object passes and leaves settings for
            // which IsEmpty is true.
            if (!o.value(QLatin1String("set")).isObject())
                Refuse(QStringLiteral("%1 needs the settings wanted under \"set\".").arg(where));
            m.Set = ParseSettings(o.value(QLatin1String("set")).toObject(), where);
            plan.Meters.push_back(std::move(m));
        }
        // Two meters must not end at one primary address, nor be one meter twice.
        std::map<int, int> finalAddress;
        std::set<QString> secondary;
        for (const TPlanMeter &m : plan.Meters) {
            if (const auto a = m.FinalAddress()) {
                // emplace does not replace an earlier entry, so it->second is still the first
                // meter at that address. Meter 1 moved from 4 to 9 and meter 2 left at 9 are
                // refused with both numbers named.
                const auto [it, fresh] = finalAddress.emplace(*a, m.Index);
                if (!fresh)
                    Refuse(QStringLiteral("Meter %1 and meter %2 would both have primary address %3.")
                               .arg(it->second)
                               .arg(m.Index)
                               .arg(*a));
            }
            if (!m.SecondaryAddress.isEmpty() && !secondary.insert(m.SecondaryAddress).second)
                Refuse(QStringLiteral("%1 is in the plan twice.").arg(m.SecondaryAddress));
        }
        return plan;
    } catch (const TRefuse &r) {
        return TPlanError{r.Message};
    }
}
