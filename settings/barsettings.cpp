/*
 * Maps each window setting to reads and writes of the store under kSection, turning numbers into
 * text and back on the way. Places go out through SingleText and come back through StoredPlace,
 * while the other getters hand back the stored text for the caller to interpret. Nothing is cached
 * here, so the store passed at construction must outlive the object.
 */
#include "settings/barsettings.h"

#include "settings/conversions.h"
#include "settings/keys.h"
#include "settings/settingsstore.h"

namespace {

const QString& spelled(BarSettings::Spelling app)
{
    return app == BarSettings::Spelling::Upper ? kAppNameUpper : kAppName;
}

// Empty text counts as not set: the removal is then skipped and the result is true; otherwise the
// result is the store's own.
bool removeIfSet(SettingsStore& store, const QString& app, const QString& key)
{
    return store.FetchSetting(app, kSection, key).isEmpty() || store.RemoveSetting(app, kSection, key);
}

} // namespace

// A missing key reads as 0, and "999999" is held to 491505 twips.
float BarSettings::barLeft() { return StoredPlace(m_store.FetchSetting(kAppNameUpper, kSection, kKeyX)); }
float BarSettings::barTop() { return StoredPlace(m_store.FetchSetting(kAppNameUpper, kSection, kKeyY)); }

bool BarSettings::saveBarPlace(Spelling app, float left, float top)
{
    // Lives until the return expression is evaluated, so it spans both saves; a refused X skips Y.
    SettingsStore::SaveGroup place(m_store);
    return m_store.StoreSetting(spelled(app), kSection, kKeyX, SingleText(left))
        && m_store.StoreSetting(spelled(app), kSection, kKeyY, SingleText(top));
}

QString BarSettings::onTop() { return m_store.FetchSetting(kAppName, kSection, kKeyOnTop); }

bool BarSettings::storeOnTop(bool on)
{
    return m_store.StoreSetting(kAppName, kSection, kKeyOnTop, on ? QStringLiteral("Y") : QStringLiteral("N"));
}

QString BarSettings::slotCount() { return m_store.FetchSetting(kAppNameUpper, kSection, kKeyCount); }

bool BarSettings::storeSlotCount(double countLessFive)
{
    // The caller has already subtracted five: 12 slots arrive as 7 and are stored as "7".
    return m_store.StoreSetting(kAppNameUpper, kSection, kKeyCount, DoubleText(countLessFive));
}

float BarSettings::countDialogLeft() { return StoredPlace(m_store.FetchSetting(kAppNameUpper, kSection, kKeyX2)); }
float BarSettings::countDialogTop() { return StoredPlace(m_store.FetchSetting(kAppNameUpper, kSection, kKeyY2)); }

bool BarSettings::saveCountDialogPlace(float left, float top)
{
    SettingsStore::SaveGroup place(m_store);
    return m_store.StoreSetting(kAppNameUpper, kSection, kKeyX2, SingleText(left))
        && m_store.StoreSetting(kAppNameUpper, kSection, kKeyY2, SingleText(top));
}

QString BarSettings::slotFile(int n) { return m_store.FetchSetting(kAppNameUpper, kSection, SlotKey(n)); }

bool BarSettings::storeSlotFile(int n, const QString& path)
{
    return m_store.StoreSetting(kAppNameUpper, kSection, SlotKey(n), path);
}

QString BarSettings::iconSource(int n) { return m_store.FetchSetting(kAppName, kSection, IconKey(n)); }

bool BarSettings::storeIconSource(int n, const QString& path)
{
    return m_store.StoreSetting(kAppName, kSection, IconKey(n), path);
}

bool BarSettings::clearSlotFile(int n) { return removeIfSet(m_store, kAppNameUpper, SlotKey(n)); }
bool BarSettings::clearIconSource(int n) { return removeIfSet(m_store, kAppName, IconKey(n)); }
