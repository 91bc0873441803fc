#pragma once

// A settings store in a temporary folder, installed as the program's store
// for as long as the object lives; the store installed before comes back
// when it goes. For tests that run the program against settings of their own.

#include "meters/Unit_Registry.h"

#include <QTemporaryDir>

class TTemporarySettings {
public:
    TTemporarySettings()
        : m_store(TSettingsLocation{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat}, nullptr),
          m_previous(TRegCurrentUser::SetInstance(&m_store))
    {
    }
    ~TTemporarySettings() { TRegCurrentUser::SetInstance(m_previous); }
    TTemporarySettings(const TTemporarySettings &) = delete;
    TTemporarySettings &operator=(const TTemporarySettings &) = delete;

    // False when the temporary folder could not be made.
    bool IsValid() const { return m_dir.isValid(); }
    TRegCurrentUser &Store() { return m_store; }

private:
    QTemporaryDir m_dir;  // before the store, which lives in it
    TRegCurrentUser m_store;
    TRegCurrentUser *m_previous;
};
