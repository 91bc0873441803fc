#pragma once

// A simulated bus on a pseudo-terminal, a settings store on a temporary file
// and a communication driver on the bus, with the output-window log kept.

#include "scripted_interaction.h"

#include "meters/Unit_Registry.h"
#include "temporary_settings.h"
#include "operations/un_communication.h"
#include "operations/un_scanned_meters.h"

#include "sim_scenario.h"
#include "sim_simulator.h"


#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace ops {

// A variable-structure telegram with one 4-byte volume record of value v.
inline QString Telegram(int v, bool more = false)
{
    return QStringLiteral(R"({"records":[{"dib":"04","vib":"13","value":%1}],"more":%2})")
        .arg(v)
        .arg(more ? "true" : "false");
}

inline QString Meter(int address, const QString &id, int baud, const QString &extra = {},
                     const QString &telegrams = Telegram(1))
{
    return QStringLiteral(
               R"({"address":%1,"id":"%2","manufacturer":"QXA","version":1,"medium":4,"baud":%3,%4"telegrams":[%5]})")
        .arg(address)
        .arg(id)
        .arg(baud)
        .arg(extra.isEmpty() ? QString() : extra + QLatin1Char(','), telegrams);
}

// A meter of a type with the identification the type rules know it by
// (maker code A, "QXA", with the type's version and medium).
inline QString TypedMeter(int type, int address, const QString &id, int baud, int version, int medium,
                          const QString &telegrams = Telegram(1))
{
    return QStringLiteral(R"({"type":%1,"address":%2,"id":"%3","manufacturer":"QXA","version":%4,"medium":%5,)"
                          R"("baud":%6,"telegrams":[%7]})")
        .arg(type)
        .arg(address)
        .arg(id)
        .arg(version)
        .arg(medium)
        .arg(baud)
        .arg(telegrams);
}

inline TSimScenario Scenario(const QStringList &meters, const QString &bus = QStringLiteral(R"("reply_delay_ms":2)"))
{
    const QString json = QStringLiteral(R"({"bus":{%1},"meters":[%2]})").arg(bus, meters.join(QLatin1Char(',')));
    return ParseScenario(json.toUtf8(), QStringLiteral("test.json"));
}

// Frames the simulator received (not the bytes it ignored), in order.
inline QVector<QByteArray> ReceivedFrames(TSimulator &sim)
{
    QVector<QByteArray> out;
    for (const TSimLogEntry &e : sim.Log().Entries())
        if (e.Dir == TSimDirection::Rx && !e.Bytes.isEmpty() && !e.Note.startsWith(QLatin1String("ignored")) &&
            !e.Note.startsWith(QLatin1String("wake-up")))
            out << e.Bytes;
    return out;
}

// The user data (after CI) of the SND_UD frames received from frame index from on.
inline QVector<QByteArray> ReceivedUserData(TSimulator &sim, int from = 0)
{
    QVector<QByteArray> out;
    const QVector<QByteArray> frames = ReceivedFrames(sim);
    for (int i = from; i < frames.size(); ++i)
        if (frames[i].size() > 9 && uint8_t(frames[i].at(0)) == 0x68)
            out << frames[i].mid(7, frames[i].size() - 9);
    return out;
}

// C field of a short frame (REQ_UD2, SND_NKE).
inline int ShortC(const QByteArray &frame) { return frame.size() == 5 ? uint8_t(frame.at(1)) : -1; }
inline int ShortA(const QByteArray &frame) { return frame.size() == 5 ? uint8_t(frame.at(2)) : -1; }

class TBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_settings = std::make_unique<TTemporarySettings>();
        ASSERT_TRUE(m_settings->IsValid());
        TOptions options(m_settings->Store());
        // Short reply budgets keep the suite quick; the pause before each write stays.
        options.SetFirstReaction(150);
        options.SetTimeoutScl(1);
    }
    void TearDown() override
    {
        form.reset();
        if (sim)
            sim->Stop();
        m_settings.reset();
    }

    // Starts the bus and a driver whose port is the bus's pseudo-terminal.
    void Start(TSimScenario scenario)
    {
        sim = std::make_unique<TSimulator>(std::move(scenario));
        sim->StartPty();
        form = std::make_unique<TFormCommunication>(interaction, m_settings->Store());
        form->SetPortOverride(TPortAddress{TPortKind::DevicePath, 0, sim->SlavePath()});
        AttachLog();
    }
    void AttachLog()
    {
        form->Communicator().OnLog = [this](const QString &text, TLogColour) {
            std::lock_guard lock(m_logMutex);
            m_log << text;
        };
    }
    QStringList Log()
    {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }
    void ClearLog()
    {
        std::lock_guard lock(m_logMutex);
        m_log.clear();
    }
    // Position of the first log line equal to text at or after from; -1 when none.
    int LogIndex(const QString &text, int from = 0)
    {
        const QStringList l = Log();
        for (int i = from; i < l.size(); ++i)
            if (l[i] == text)
                return i;
        return -1;
    }
    TOptions Options() { return TOptions(m_settings->Store()); }
    TRegCurrentUser &Store() { return m_settings->Store(); }

    TScriptedInteraction interaction;
    std::unique_ptr<TSimulator> sim;
    std::unique_ptr<TFormCommunication> form;

private:
    std::unique_ptr<TTemporarySettings> m_settings;
    std::mutex m_logMutex;
    QStringList m_log;
};

}  // namespace ops
