/*
 * Turns numeric header fields into texts, with sentinel values giving an empty one.
 */
#include "mbus/un_mbus_identity.h"

QString IdentificationIdText(const TTelegramHeader &id)
{
    if (id.Id == 0xFFFFFFFFu)
        return {};
    // Padding keeps leading zeros: 0x1234 gives 00001234.
    return QStringLiteral("%1").arg(id.Id, 8, 16, QLatin1Char('0')).toUpper();
}

QString IdentificationManufacturerText(const TTelegramHeader &id)
{
    if (id.Manufacturer == 0xFFFF || id.Manufacturer == 0)
        return {};
    return ManufacturerToText(id.Manufacturer);
}
