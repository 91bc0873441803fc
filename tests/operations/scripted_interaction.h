/*
 * Answers an operation's questions from prepared queues and keeps what it was asked, so a test can
 * check the dialogue afterwards. A test fills the public queues before the operation starts; each
 * question takes the front entry, and an empty queue gives a refusal at once instead of waiting.
 * The overrides share one mutex, so calls from a worker thread do not collide. The tests reach the
 * public lists without that lock and must do so while no question can come in.
 */
#pragma once

// An interaction with scripted answers that records what it was asked, for
// operations run without a window.

#include "operations/un_interaction.h"

#include <QStringList>

#include <deque>
#include <mutex>

class TScriptedInteraction : public TInteraction {
public:
    void ShowError(const QString &text) override
    {
        std::lock_guard lock(m_mutex);
        Errors << text;
    }
    void ShowInformation(const QString &text) override
    {
        std::lock_guard lock(m_mutex);
        Informations << text;
    }
    void ShowWarning(const QString &text) override
    {
        std::lock_guard lock(m_mutex);
        Warnings << text;
    }
    TAskAnswer Ask(TAskKind, const QString &, const QString &text, TAskButtons buttons) override
    {
        std::lock_guard lock(m_mutex);
        Questions << text;
        if (!Answers.empty()) {
            const TAskAnswer a = Answers.front();
            Answers.pop_front();
            return a;
        }
        // Without a scripted answer the question is declined: No for YesNo, Cancel for any other
        // buttons.
        return buttons == TAskButtons::YesNo ? TAskAnswer::No : TAskAnswer::Cancel;
    }
    std::optional<int> ChoosePort(const QString &, int preselected) override
    {
        std::lock_guard lock(m_mutex);
        PortPreselections << preselected;
        if (Ports.empty())
            return std::nullopt;
        const int p = Ports.front();
        Ports.pop_front();
        return p;
    }

    // A port typed in the list (device path, gateway) is taken before Ports.
    std::optional<TPortAddress> ChoosePortAddress(const QString &caption, const TPortAddress &preselected) override
    {
        {
            // The inner block frees the mutex before the base class is called. The base may come
            // back through ChoosePort, which locks the same non-recursive mutex.
            std::lock_guard lock(m_mutex);
            if (!TypedPorts.empty()) {
                PortAddressPreselections << preselected;
                const TPortAddress p = TypedPorts.front();
                TypedPorts.pop_front();
                return p;
            }
        }
        return TInteraction::ChoosePortAddress(caption, preselected);
    }

    // Script: answers to Ask and ChoosePort, taken in order.
    std::deque<TAskAnswer> Answers;
    std::deque<int> Ports;
    std::deque<TPortAddress> TypedPorts;
    QList<TPortAddress> PortAddressPreselections;
    // Record.
    QStringList Errors;
    QStringList Informations;
    QStringList Warnings;
    QStringList Questions;
    QList<int> PortPreselections;

private:
    std::mutex m_mutex;
};
