#include "meters_test_support.h"

#include "meters/Unit_PasswordStore.h"
#include "meters/Unit_Registry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUuid>

using ProtectedPasswords = TempStoreTest;

TEST_F(ProtectedPasswords, KeptInTheKeyringNeverInTheFile)
{
    TOptions o;
    o.SetNimbraPassword(987654321u);
    EXPECT_FALSE(FileText().contains("987654321"));
    EXPECT_EQ(m_keyring->Secrets.size(), 1);
    EXPECT_TRUE(m_notices.isEmpty());

    OpenStore();  // the next run reads it back from the keyring
    EXPECT_EQ(TOptions().NimbraPassword(), 987654321u);

    // Back to the default: nothing secret is kept anywhere.
    TOptions().SetNimbraPassword(0);
    EXPECT_TRUE(m_keyring->Secrets.isEmpty());
    OpenStore();
    EXPECT_EQ(TOptions().NimbraPassword(), 0u);
}

TEST_F(ProtectedPasswords, PlainValueOfAnOlderStoreIsReadThenProtected)
{
    WriteFile("[Passord%20Nimbra]\nPassord%20Nimbra=4711\n");
    EXPECT_EQ(TOptions().NimbraPassword(), 4711u);
    EXPECT_EQ(m_keyring->Reads, 0) << "a plain value needs no keyring";
    TOptions().SetNimbraPassword(4711);
    EXPECT_FALSE(FileText().contains("4711"));
    OpenStore();
    EXPECT_EQ(TOptions().NimbraPassword(), 4711u);
}

TEST_F(ProtectedPasswords, RefusingKeyringKeepsItForTheSessionAndTellsOnce)
{
    m_keyring->Refuse = true;
    TOptions().SetNimbraPassword(1234567u);
    m_store->WriteProtectedInteger("MetersTavik-Lume (2008)", "OperatorPasswordValue", 7654321u, 0x1234);
    EXPECT_EQ(m_notices.size(), 1) << "told once, not per password";
    EXPECT_FALSE(FileText().contains("1234567"));
    EXPECT_FALSE(FileText().contains("7654321"));
    EXPECT_EQ(TOptions().NimbraPassword(), 1234567u) << "the session still has it";
    EXPECT_EQ(m_store->ReadProtectedInteger("MetersTavik-Lume (2008)", "OperatorPasswordValue", 0x1234), 7654321u);
}

TEST_F(ProtectedPasswords, LockedKeyringOnReadTellsTheUserAndGivesTheDefault)
{
    TOptions().SetNimbraPassword(55555u);
    OpenStore();
    m_keyring->Refuse = true;
    EXPECT_EQ(TOptions().NimbraPassword(), 0u);
    EXPECT_EQ(TOptions().NimbraPassword(), 0u);
    ASSERT_EQ(m_notices.size(), 1);
    EXPECT_FALSE(m_notices.first().contains("55555"));
    m_keyring->Refuse = false;
    EXPECT_EQ(TOptions().NimbraPassword(), 55555u) << "the keyring's copy was never lost";
}

// The real system keyring (Secret Service). ./test.sh runs the tests inside a
// private D-Bus session with an unlocked gnome-keyring, where this must pass;
// elsewhere it runs only when a Secret Service is reachable.
TEST(SystemKeyring, StoresReadsAndRemovesASecret)
{
    const bool required = qEnvironmentVariableIsSet("QUILLON_REQUIRE_KEYRING");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Running, not merely activatable: an activated keyring without a login
    // collection would stop at an unlock prompt.
    const bool reachable = bus.isConnected() && bus.interface() &&
                           bus.interface()->isServiceRegistered("org.freedesktop.secrets").value();
    if (!reachable) {
        ASSERT_FALSE(required) << "QUILLON_REQUIRE_KEYRING is set but no Secret Service is reachable";
        GTEST_SKIP() << "no Secret Service on the session bus";
    }
    // A service name of its own, so no real password of the user is touched.
    const QString service = "Quillon 3 test " + QUuid::createUuid().toString(QUuid::WithoutBraces);
    TKeychainBackend keyring(service);
    const QString key = QStringLiteral("MetersQuenby-M V2/OperatorPasswordValue");  // as the store names it

    EXPECT_EQ(keyring.Read(key).Status, TSecretStatus::NotFound) << qPrintable(keyring.Read(key).Error);
    ASSERT_EQ(keyring.Write(key, "305419896"), QString());
    const TSecretRead read = keyring.Read(key);
    EXPECT_EQ(read.Status, TSecretStatus::Found) << qPrintable(read.Error);
    EXPECT_EQ(read.Secret, "305419896");
    EXPECT_EQ(keyring.Remove(key), QString());
    EXPECT_EQ(keyring.Read(key).Status, TSecretStatus::NotFound);

    // Through a store, as the meter parameters use it, across two runs.
    QTemporaryDir dir;
    const TSettingsLocation location{dir.filePath("store.conf"), QSettings::IniFormat};
    {
        TRegCurrentUser store(location, std::make_unique<TKeychainBackend>(service));
        EXPECT_EQ(store.WriteProtectedInteger("MetersQuenby-M V2", "OperatorPasswordValue", 0xCAFE, 0x1234),
                  TPasswordKeeping::Protected);
    }
    {
        TRegCurrentUser store(location, std::make_unique<TKeychainBackend>(service));
        EXPECT_EQ(store.ReadProtectedInteger("MetersQuenby-M V2", "OperatorPasswordValue", 0x1234), 0xCAFEu);
        store.WriteProtectedInteger("MetersQuenby-M V2", "OperatorPasswordValue", 0x1234, 0x1234);  // removes it
    }
    EXPECT_EQ(keyring.Read(key).Status, TSecretStatus::NotFound);
}
