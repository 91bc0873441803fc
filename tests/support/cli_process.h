#pragma once

// Runs the built quillon-cli for the end-to-end tests: with a settings
// folder of the test's own (XDG_CONFIG_HOME), so the user's settings are
// never touched, and input files written into that folder.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Starts quillon-cli with args and waits for it (a minute at most).
inline void RunCli(const QStringList &args, const QTemporaryDir &home, QProcess &p)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    // The change journal too lives in the test's folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLON_BIN_DIR "/quillon-cli"), args);
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
}

// Writes content to config.json in the folder; its path.
inline QString WriteConfigFile(const QTemporaryDir &home, const QByteArray &content)
{
    const QString path = home.filePath(QStringLiteral("config.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}
