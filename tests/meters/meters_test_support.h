#pragma once

// A settings store on a temporary file with a keyring stand-in, installed as
// the tool's one store for the duration of a test.

#include "meters/Unit_Registry.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Keeps secrets in memory; can be told to refuse like a locked keyring.
class TFakeKeyring : public TSecretBackend {
public:
    struct TState {
        QHash<QString, QByteArray> Secrets;
        bool Refuse = false;
        int Reads = 0;
    };
    explicit TFakeKeyring(std::shared_ptr<TState> state) : m_state(std::move(state)) {}
    TSecretRead Read(const QString &key) override
    {
        ++m_state->Reads;
        if (m_state->Refuse)
            return {TSecretStatus::Failed, {}, QStringLiteral("keyring locked")};
        if (!m_state->Secrets.contains(key))
            return {TSecretStatus::NotFound, {}, {}};
        return {TSecretStatus::Found, m_state->Secrets.value(key), {}};
    }
    QString Write(const QString &key, const QByteArray &secret) override
    {
        if (m_state->Refuse)
            return QStringLiteral("keyring locked");
        m_state->Secrets.insert(key, secret);
        return {};
    }
    QString Remove(const QString &key) override
    {
        m_state->Secrets.remove(key);
        return {};
    }

private:
    std::shared_ptr<TState> m_state;
};

class TempStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        OpenStore();
    }
    void TearDown() override
    {
        TRegCurrentUser::SetInstance(nullptr);
        m_store.reset();
    }
    // (Re)opens the store on the same file, as the next run of the tool would.
    void OpenStore()
    {
        TRegCurrentUser::SetInstance(nullptr);
        m_store.reset();
        m_store = std::make_unique<TRegCurrentUser>(TSettingsLocation{FilePath(), QSettings::IniFormat},
                                                    std::make_unique<TFakeKeyring>(m_keyring));
        m_store->Passwords().SetNotice([this](const QString &text) { m_notices << text; });
        TRegCurrentUser::SetInstance(m_store.get());
    }
    QString FilePath() const { return m_dir.filePath(QStringLiteral("store.conf")); }
    QByteArray FileText()
    {
        m_store->Sync();
        QFile f(FilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteFile(const QByteArray &text)
    {
        TRegCurrentUser::SetInstance(nullptr);
        m_store.reset();
        QFile f(FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        OpenStore();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<TFakeKeyring::TState> m_keyring = std::make_shared<TFakeKeyring::TState>();
    std::unique_ptr<TRegCurrentUser> m_store;
    QStringList m_notices;
};
