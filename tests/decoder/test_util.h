#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <string>

// Hex text with optional blanks to bytes.
inline QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Every test runs in the C locale so that number texts do not depend on the machine.
struct CLocaleScope {
    CLocaleScope() { QLocale::setDefault(QLocale::c()); }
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
