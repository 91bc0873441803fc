#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include "mbus/un_mbustypes.h"
#include <string>

// Hex text with optional blanks to bytes.
inline QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Every test runs in the C locale so that number texts do not depend on the machine.
struct CLocaleScope {
    CLocaleScope() { UseLocale(QLocale::c()); }
    static void UseLocale(const QLocale &locale)
    {
        QLocale::setDefault(locale);
        RefreshNumberFormat();
    }
};

template <class F>
std::string errorOf(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}
