#include "slots/settingsstore.h"

#include <QDir>
#include <sqlite3.h>

QString SettingsStore::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kestavor40/settings.sqlite3");
}

SettingsStore::SettingsStore(Platform& platform, const QString& path)
    : m_platform(platform)
    , m_path(path)
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::FetchSetting(const QString&, const QString&, const QString&) { return {}; }
bool SettingsStore::StoreSetting(const QString&, const QString&, const QString&, const QString&) { return false; }
bool SettingsStore::RemoveSetting(const QString&, const QString&, const QString&) { return false; }
