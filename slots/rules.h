#pragma once

#include "platform/filekind.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

// The bar shows this many slots at a time, at display positions 1 to kDisplayPositions.
inline constexpr int kDisplayPositions = 5;
// The most slots a bar can have (the scroll bar keeps 16-bit values), and the
// page offset that shows the last of them.
inline constexpr int kMaxSlotCount = 32767;
inline constexpr int kMaxOffset = kMaxSlotCount - kDisplayPositions;

// The last three characters of a path, or the whole text when shorter.
QStringView LastThree(QStringView path);

// A path as text to show, drawn the way it is stored: C0 controls and DEL become
// their visible control pictures (a tab shows as U+2409), and C1 controls, line
// and paragraph separators and the bidi embeddings, overrides and isolates,
// which would break the line or reorder it, become U+FFFD. A path longer than
// kShownPathLength characters keeps its start and its end with "…" between, so
// that a box showing it always fits on the screen.
constexpr qsizetype kShownPathLength = 200;
QString PathAsText(QStringView path);

// False for a stored value that cannot name a file: one holding a NUL, which
// no file name can (the store also ends a value that is no path with one).
bool NamesAFile(QStringView path);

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

// The file a drop names: the path of the one local file: URL it carries; ""
// for several URLs, none, or a URL of another scheme or host.
QString DroppedFile(const QList<QUrl>& urls);

// The page offset a jump button sets for target slot t with the scroll bar's
// maximum; nullopt when the bar has no such slot.
std::optional<int> JumpOffset(int target, int max);

// What a screen reader calls the slot button showing slot n with this path:
// the slot number and the file's name, or that the slot is empty.
QString SlotButtonName(int slot, QStringView path);
// What it calls the jump button to target slot t.
QString JumpButtonName(int target);

// Where the keyboard focus goes from display position k by one step (-1 or +1)
// among the five slot buttons: to the neighbour, or at either end to the same
// position with the page moved by one slot while the scroll bar allows.
struct SlotFocus {
    int position;
    int offset;
    bool operator==(const SlotFocus&) const = default;
};
SlotFocus StepSlotFocus(int position, int offset, int max, int step);

// The scroll-bar maximum that a stored "ｽｲｯﾁ数" gives; nullopt keeps the
// maximum the bar starts with.
std::optional<int> StoredMaximum(QStringView text);

// True when the count typed in the icon-count dialog is in range.
bool CountAccepted(double v);

// Whether the bar's place may be saved: only once the window manager has mapped
// the window and said where its frame is (before that the place is only the one
// asked for, which a compositor may not give), and only while some of the frame
// is on a screen, so that a place the bar never really had is never written back.
bool PlaceWorthSaving(bool placed, const QRect& frame, const QList<QRect>& screens);

// The notification code carried by a MouseMove X of the bar window.
int DecodeTrayCode(double x, double twipsPerPixel);

enum class TrayAction { None, Update, ShowBar, Menu };
TrayAction TrayDispatch(int code);
