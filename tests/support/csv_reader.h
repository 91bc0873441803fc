#pragma once

// A quoting-aware reader of delimited text for tests (RFC 4180): quoted
// fields may hold the delimiter, line breaks and doubled quotes; records end
// at CRLF or LF; a leading UTF-8 byte order mark is skipped. A quote inside
// an unquoted field or an unterminated quoted field is an error.

#include <QList>
#include <QString>
#include <QStringList>

inline QList<QStringList> ReadCsv(QString text, QChar delimiter, QString *error = nullptr)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;      // inside a quoted field
    bool wasQuoted = false;   // the current field was quoted
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QList<QStringList>();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            if (!field.isEmpty() || wasQuoted)
                return fail(QStringLiteral("quote inside an unquoted field at %1").arg(i));
            quoted = wasQuoted = true;
        } else if (c == delimiter) {
            record << field;
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            record << field;
            records << record;
            record.clear();
            field.clear();
            wasQuoted = false;
        } else {
            if (wasQuoted)
                return fail(QStringLiteral("text after a closing quote at %1").arg(i));
            field += c;
        }
    }
    if (quoted)
        return fail(QStringLiteral("unterminated quoted field"));
    if (!field.isEmpty() || !record.isEmpty()) {
        record << field;
        records << record;
    }
    return records;
}
