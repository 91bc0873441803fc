#pragma once

// A benchmark's line: the simulated bus on a pseudo-terminal at 2400 baud
// with a driver on it, and the time the protocol itself needs for what went
// over the line (the budget a measured time is compared with).

#include "bench_interaction.h"
#include "meters/Unit_Registry.h"
#include "operations/un_communication.h"

#include "sim_scenario.h"
#include "sim_simulator.h"

#include <QTemporaryDir>

#include <memory>

constexpr int kBaud = 2400;
constexpr int kBitsPerChar = 11;  // 8E1
constexpr int kPauseBeforeWriteMs = 100;
constexpr int kReplyDelayMs = 30;  // the simulated meter's reaction
constexpr int kImagePauseMs = 150;

inline double WireMs(qsizetype bytes) { return double(bytes) * kBitsPerChar * 1000.0 / kBaud; }

// A simulated bus, a settings store with the default options (but for
// "FirstReaction" when given) and a driver with its port open at kBaud.
struct TBench {
    // A bus of the given meters (scenario objects, comma-separated) that react after kReplyDelayMs.
    explicit TBench(const QString &meters, int firstReaction = 0)
        : TBench(ParseScenario(QStringLiteral(R"({"bus":{"reply_delay_ms":%1},"meters":[%2]})")
                                   .arg(kReplyDelayMs)
                                   .arg(meters)
                                   .toUtf8(),
                               QStringLiteral("bench.json")),
                 firstReaction)
    {
    }
    explicit TBench(const TSimScenario &scenario, int firstReaction = 0)
    {
        store = std::make_unique<TRegCurrentUser>(
            TSettingsLocation{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat}, nullptr);
        TRegCurrentUser::SetInstance(store.get());
        if (firstReaction > 0)
            TOptions(*store).SetFirstReaction(firstReaction);
        sim = std::make_unique<TSimulator>(scenario);
        sim->StartPty();
        form = std::make_unique<TFormCommunication>(interaction, *store);
        form->SetPortOverride(TPortAddress{TPortKind::DevicePath, 0, sim->SlavePath()});
        form->EnsurePortOpen();
        form->SetBaudRate(kBaud);
        form->ApplyTimingOptions();
    }
    ~TBench()
    {
        form.reset();
        sim->Stop();
        TRegCurrentUser::SetInstance(nullptr);
    }

    QTemporaryDir dir;
    std::unique_ptr<TRegCurrentUser> store;
    std::unique_ptr<TSimulator> sim;
    TSilentInteraction interaction;
    std::unique_ptr<TFormCommunication> form;
};

// The budget of what went over the line, from the simulator's log.
inline double Budget(TSimulator &sim, int wakeupDelayMs)
{
    double budget = 0;
    for (const TSimLogEntry &e : sim.Log().Entries()) {
        if (e.Bytes.isEmpty())
            continue;
        if (e.Dir == TSimDirection::Tx) {
            budget += kReplyDelayMs + WireMs(e.Bytes.size());
            continue;
        }
        budget += kPauseBeforeWriteMs + WireMs(e.Bytes.size());
        // The wake-up sequence (the meter listens only after it): its bytes,
        // then the prescribed delay.
        if (e.Note.startsWith(QLatin1String("wake-up")))
            budget += wakeupDelayMs;
        // A memory or configuration request: the pause before its image.
        if (e.Bytes.size() > 9 && uint8_t(e.Bytes.at(6)) == 0x51 && uint8_t(e.Bytes.at(7)) == 0x0F &&
            (uint8_t(e.Bytes.at(9)) == 0x2F))
            budget += kImagePauseMs;
    }
    return budget;
}

