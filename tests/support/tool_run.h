#pragma once

// Runs of the built programs (quillon-cli, quillon, quillon-sim) from the
// tests: each with its settings under a scratch folder, never the user's,
// and with its exit code and both outputs collected.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

struct TToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject Json() const { return QJsonDocument::fromJson(out).object(); }
    QList<QByteArray> Lines() const { return out.trimmed().split('\n'); }
};

// The line options of a simulated bus on the pseudo-terminal port: the
// simulator answers at once, so short reply times keep the runs quick.
inline QStringList SimLineOptions(const QString &port)
{
    return {QStringLiteral("--port"), port, QStringLiteral("--first-reaction"), QStringLiteral("150"),
            QStringLiteral("--timeout-scale"), QStringLiteral("1")};
}

// Runs program (a file name in the build's bin folder) with args; prepare may
// set up the process further (input or output files) before it starts.
inline TToolRun RunTool(const QString &program, const QStringList &args, const QString &configHome,
                        int timeoutMs = 60000, const std::function<void(QProcess &)> &prepare = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // The change journal too lives in the test's folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), configHome);
    p.setProcessEnvironment(env);
    if (prepare)
        prepare(p);
    p.start(QStringLiteral(QUILLON_BIN_DIR "/") + program, args);
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << program.toStdString() << ' ' << args.join(' ').toStdString();
    return TToolRun{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

inline TToolRun RunCli(const QStringList &args, const QString &configHome, int timeoutMs = 60000,
                       const std::function<void(QProcess &)> &prepare = {})
{
    return RunTool(QStringLiteral("quillon-cli"), args, configHome, timeoutMs, prepare);
}
