#pragma once

// The text every program of the tool prints for --version: the program and
// the application version on the first line (the form man-page tools read),
// the Qt version it runs on, and the one it was built with when they differ.

#include <QString>
#include <QtGlobal>

#ifndef QUILLON_VERSION_TEXT
#define QUILLON_VERSION_TEXT "0.0.0"
#endif

inline QString ProgramVersionText(const char *program)
{
    QString text = QStringLiteral("%1 (Quillon 3) %2\nQt %3")
                       .arg(QLatin1String(program), QLatin1String(QUILLON_VERSION_TEXT), QLatin1String(qVersion()));
    if (QLatin1String(qVersion()) != QLatin1String(QT_VERSION_STR))
        text += QStringLiteral(" (built with Qt %1)").arg(QLatin1String(QT_VERSION_STR));
    return text + QLatin1Char('\n');
}
