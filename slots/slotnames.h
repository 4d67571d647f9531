#pragma once

#include <QString>
#include <QStringView>

// What a screen reader calls the slot button showing slot n with this path:
// the slot number and the file's name, or that the slot is empty.
QString SlotButtonName(int slot, QStringView path);
// What it calls the jump button to target slot t.
QString JumpButtonName(int target);
