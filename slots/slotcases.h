#pragma once

#include "platform/filekind.h"

#include <QString>
#include <QStringView>

// The last three characters of a path, or the whole text when shorter.
QStringView LastThree(QStringView path);

// What a display position shows for a slot's path.
enum class SlotLook {
    StockExecutable, // Image3: an executable that is not an EXE file
    Empty,           // both pictures cleared
    StockFile,       // Image2: a file that is not executable
    FileIcon,        // the first icon of the icon source
    ProgramIcon,     // a Linux program: the icon source's, else its own icon, else Image3
};
SlotLook DisplayCase(QStringView path);

// True when the path's ending is one a slot may start.
bool IsStartable(QStringView path);

// True when the endings alone show the path as a plain file and refuse it, so
// that what the file is decides; no other path needs the file looked at.
bool NeedsFileKind(QStringView path);

enum class StartWay {
    Refused,      // the first message
    Direct,       // the file itself, as a new process
    DesktopEntry, // through the desktop entry's own rules
};
struct SlotCase {
    SlotLook look;
    StartWay start;
};
// How a slot's path is shown and started, given what the file is. The endings
// decide first; a Linux program counts only where they would refuse the path.
SlotCase CaseOf(QStringView path, FileKind kind);
