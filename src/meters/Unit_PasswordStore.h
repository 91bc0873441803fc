#pragma once

// Protection of remembered passwords (the operator password of a meter type,
// the last password of a service device). Secrets go to the system keyring
// (Secret Service on Linux, the credential store on Windows) and never into the
// settings file. Where no keyring answers, a password is kept for the running
// session only and the user is told once.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

enum class TSecretStatus { Found, NotFound, Failed };

struct TSecretRead {
    TSecretStatus Status = TSecretStatus::NotFound;
    QByteArray Secret;
    QString Error;  // why the keyring failed (Failed only)
};

// Where secrets are kept for good: the system keyring, or a stand-in in tests.
class TSecretBackend {
public:
    virtual ~TSecretBackend() = default;
    virtual TSecretRead Read(const QString &key) = 0;
    // Returns an empty text on success, else why it failed.
    virtual QString Write(const QString &key, const QByteArray &secret) = 0;
    virtual QString Remove(const QString &key) = 0;
};

// The system keyring through QtKeychain. Every call waits for the keyring's
// answer (running a local event loop, so a QCoreApplication must exist) at most
// timeoutMs; a keyring that does not answer in time counts as failed, and so
// does every later call, so that a hung keyring costs the wait only once. The
// insecure plain-text fallback of QtKeychain is never enabled.
class TKeychainBackend : public TSecretBackend {
public:
    explicit TKeychainBackend(QString service, int timeoutMs = 10000);
    TSecretRead Read(const QString &key) override;
    QString Write(const QString &key, const QByteArray &secret) override;
    QString Remove(const QString &key) override;
    const QString &Service() const { return m_service; }

private:
    QString m_service;
    int m_timeoutMs;
    std::atomic<bool> m_hung = false;  // a call timed out: the keyring is not asked again
};

// Shows a text to the user (an information box in the window, a line on
// stderr in the command-line tool). The text never contains a secret.
using TUserNotice = std::function<void(const QString &text)>;

enum class TPasswordKeeping { Protected, SessionOnly };

class TProtectedPasswords {
public:
    explicit TProtectedPasswords(std::unique_ptr<TSecretBackend> backend);

    // Who tells the user; without one the notice goes to the Qt warning log.
    void SetNotice(TUserNotice notice) { m_notice = std::move(notice); }

    // Keeps the secret under the key: in the keyring when it takes it, else for
    // this session only (the user is told once per session).
    TPasswordKeeping Store(const QString &key, const QByteArray &secret);
    // The secret kept under the key: this session's value first, then the
    // keyring's. A keyring that fails is reported to the user once per session
    // and gives no value.
    std::optional<QByteArray> Load(const QString &key);
    // Forgets the secret in the session and in the keyring.
    void Remove(const QString &key);
    bool HasSessionValue(const QString &key) const;

private:
    void Tell(const QString &text);

    // Guards the session values and the told flags; the keyring itself is
    // asked outside it (its wait runs an event loop).
    mutable std::mutex m_lock;
    std::unique_ptr<TSecretBackend> m_backend;
    QHash<QString, QByteArray> m_session;
    TUserNotice m_notice;
    bool m_toldWriteFailure = false;
    bool m_toldReadFailure = false;
};
