#pragma once

#include <QString>

class SettingsStore;

// The settings the windows keep, by what they mean. The key names and the
// spelling of the program's name that each call uses live here: the store
// folds the case of names, so "Kestavor40" and "KESTAVOR40" reach the same
// values, but the first save of a key keeps its spelling in the file, and
// each save keeps the one it has always written.
class BarSettings final {
public:
    // How a save of the bar's place spells the program's name: "Kestavor40",
    // or "KESTAVOR40" for the save at the end of a move by the logo strip.
    enum class Spelling { Mixed, Upper };

    explicit BarSettings(SettingsStore& store)
        : m_store(store)
    {
    }

    // The bar's stored place, in twips ("X", "Y").
    float barLeft();
    float barTop();
    // Saves both as one group; false when the store refused.
    bool saveBarPlace(Spelling app, float left, float top);

    // "常に手前" as stored: "Y", "N", or "" when never chosen.
    QString onTop();
    bool storeOnTop(bool on);

    // "ｽｲｯﾁ数" as stored (the slot count less five), and its save.
    QString slotCount();
    bool storeSlotCount(double countLessFive);

    // The icon-count dialog's stored place, in twips ("X2", "Y2"), and its save.
    float countDialogLeft();
    float countDialogTop();
    bool saveCountDialogPlace(float left, float top);

    // Slot n's registered file and its chosen icon source, "" when not set.
    QString slotFile(int n);
    bool storeSlotFile(int n, const QString& path);
    QString iconSource(int n);
    bool storeIconSource(int n, const QString& path);
    // Remove the key after a read that finds it set, so a missing key is
    // never removed; true when the key is not set afterwards.
    bool clearSlotFile(int n);
    bool clearIconSource(int n);

private:
    SettingsStore& m_store;
};
