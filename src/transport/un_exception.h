#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Root of the system's exceptions: a message text and nothing else. Every
// failure travels as an exception carrying the text the user will see.
class EQuillonException : public std::exception {
public:
    explicit EQuillonException(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }
    const QString &Message() const noexcept { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Marks a text for translation in a context without translating it yet, so
// that it can stand in constant tables.
#define QUILLON_TR_NOOP(context, text) text
