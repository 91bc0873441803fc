/*
 * Stores, loads and removes secrets through the system keyring, with a fallback in memory for the
 * running session. TProtectedPasswords decides where a secret lives and passes keyring work to its
 * backend; TKeychainBackend makes one job per call, and RunJob turns that asynchronous job into a
 * blocking call with a time limit. Storing tries the keyring first and keeps the secret in the
 * session only on failure, while loading looks in the session first. The lock covers the session
 * values and the told flags, and is released before the keyring or the user notice is called.
 */
#include "meters/Unit_PasswordStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <utility>

#include <qt6keychain/keychain.h>

namespace {

struct TJobOutcome {
    bool Finished = false;
    // Kept apart from Error because only a time-out makes the backend stop asking the keyring;
    // other errors leave later calls free to try again.
    bool TimedOut = false;
    QKeychain::Error Error = QKeychain::NoError;
    QString ErrorText;
    QByteArray Data;
};

// Runs one keychain job to its end and waits for it with a local event loop,
// at most timeoutMs. The job deletes itself when it finishes, also after a
// time-out, so nothing dangles.
TJobOutcome RunJob(QKeychain::Job *job, int timeoutMs)
{
    TJobOutcome outcome;
    // The job never starts here, so it cannot delete itself and is deleted by hand. TimedOut stays
    // false, so a later call with an application running still reaches the keyring.
    if (!QCoreApplication::instance()) {
        delete job;
        outcome.Finished = true;
        outcome.Error = QKeychain::NoBackendAvailable;
        outcome.ErrorText = QStringLiteral("no application event loop");
        return outcome;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QEventLoop loop;
    // The loop is the context object of this connection. When it is destroyed on return, the
    // connection goes with it, so a job that finishes after a time-out cannot write into the
    // outcome that no longer exists.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job *j) {
        outcome.Finished = true;
        outcome.Error = j->error();
        outcome.ErrorText = j->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
            outcome.Data = read->binaryData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // The job may already have finished inside start(). A quit() before exec() is not remembered,
    // so entering the loop then would wait for the whole time-out.
    if (!outcome.Finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!outcome.Finished) {
        outcome.TimedOut = true;
        outcome.Error = QKeychain::OtherError;
        outcome.ErrorText = QStringLiteral("the keyring did not answer");
    }
    return outcome;
}

QString ErrorText(const TJobOutcome &outcome)
{
    // Never empty for a failure, which matters because Write and Remove report success by an empty
    // text.
    return outcome.ErrorText.isEmpty() ? QStringLiteral("error %1").arg(int(outcome.Error)) : outcome.ErrorText;
}

}  // namespace

TKeychainBackend::TKeychainBackend(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs)
{
}

TSecretRead TKeychainBackend::Read(const QString &key)
{
    if (m_hung)
        return {TSecretStatus::Failed, {}, QStringLiteral("the keyring did not answer")};
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const TJobOutcome outcome = RunJob(job, m_timeoutMs);
    // Only reached while the flag is still false. Once a time-out sets it, the check at the top of
    // each method returns early and it is never cleared.
    m_hung = outcome.TimedOut;
    TSecretRead result;
    if (outcome.Error == QKeychain::NoError) {
        result.Status = TSecretStatus::Found;
        result.Secret = outcome.Data;
    } else if (outcome.Error == QKeychain::EntryNotFound) {
        // A missing entry is a normal answer and not a failure, so Load returns no value without
        // telling the user.
        result.Status = TSecretStatus::NotFound;
    } else {
        result.Status = TSecretStatus::Failed;
        result.Error = ErrorText(outcome);
    }
    return result;
}

QString TKeychainBackend::Write(const QString &key, const QByteArray &secret)
{
    if (m_hung)
        return QStringLiteral("the keyring did not answer");
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setBinaryData(secret);
    const TJobOutcome outcome = RunJob(job, m_timeoutMs);
    m_hung = outcome.TimedOut;
    return outcome.Error == QKeychain::NoError ? QString() : ErrorText(outcome);
}

QString TKeychainBackend::Remove(const QString &key)
{
    if (m_hung)
        return QStringLiteral("the keyring did not answer");
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const TJobOutcome outcome = RunJob(job, m_timeoutMs);
    m_hung = outcome.TimedOut;
    // Removing an entry that does not exist counts as success, since the wanted state is already
    // reached.
    if (outcome.Error == QKeychain::NoError || outcome.Error == QKeychain::EntryNotFound)
        return QString();
    return ErrorText(outcome);
}

TProtectedPasswords::TProtectedPasswords(std::unique_ptr<TSecretBackend> backend)
    : m_backend(std::move(backend))
{
}

void TProtectedPasswords::Tell(const QString &text)
{
    // Callers release m_lock first: the notice may call back into this object, and the mutex is
    // not recursive.
    if (m_notice)
        m_notice(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

TPasswordKeeping TProtectedPasswords::Store(const QString &key, const QByteArray &secret)
{
    const QString error = m_backend ? m_backend->Write(key, secret) : QStringLiteral("no keyring");
    bool tell = false;
    {
        const std::lock_guard guard(m_lock);
        if (error.isEmpty()) {
            // Load prefers the session, so a value left there by an earlier failed write would
            // hide the one just stored.
            m_session.remove(key);
            return TPasswordKeeping::Protected;
        }
        m_session.insert(key, secret);
        // exchange() returns the old flag, so only the first failure gives true. Doing this under
        // the lock keeps two threads from both telling the user.
        tell = !std::exchange(m_toldWriteFailure, true);
    }
    if (tell)
        Tell(QCoreApplication::translate(
                 "Unit_PasswordStore",
                 "The password could not be stored in the system keyring (%1). "
                 "It is kept for this session only and must be entered again after a restart.")
                 .arg(error));
    return TPasswordKeeping::SessionOnly;
}

std::optional<QByteArray> TProtectedPasswords::Load(const QString &key)
{
    {
        const std::lock_guard guard(m_lock);
        // A session value exists because the keyring refused it, so it is newer than anything the
        // keyring may still hold under this key.
        if (auto it = m_session.constFind(key); it != m_session.cend())
            return *it;
    }
    if (!m_backend)
        return std::nullopt;
    const TSecretRead read = m_backend->Read(key);
    if (read.Status == TSecretStatus::Found)
        return read.Secret;
    if (read.Status == TSecretStatus::Failed) {
        bool tell = false;
        {
            const std::lock_guard guard(m_lock);
            // A flag of its own, so an earlier notice about a failed write does not silence the
            // first one about reading.
            tell = !std::exchange(m_toldReadFailure, true);
        }
        if (tell)
            Tell(QCoreApplication::translate(
                     "Unit_PasswordStore",
                     "A stored password could not be read from the system keyring (%1). "
                     "The default is used instead until the keyring is available.")
                     .arg(read.Error));
    }
    return std::nullopt;
}

void TProtectedPasswords::Remove(const QString &key)
{
    {
        const std::lock_guard guard(m_lock);
        m_session.remove(key);
    }
    // Asked even when the session held the value, because an older secret may still be in the
    // keyring under the same key.
    if (m_backend)
        m_backend->Remove(key);
}

bool TProtectedPasswords::HasSessionValue(const QString &key) const
{
    const std::lock_guard guard(m_lock);
    return m_session.contains(key);
}
