#include "mbus/un_mbustypes.h"

#include <QLocale>

QString FloatToText(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

bool TextToFloat(const QString &text, double &value)
{
    QLocale locale;
    bool ok = false;
    const double v = locale.toDouble(text.trimmed(), &ok);
    if (ok)
        value = v;
    return ok;
}
