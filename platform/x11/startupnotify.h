#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// Launch feedback on X11: the startup-notification messages a launcher sends to
// the root window, so that the pointer shows busy until the started program's
// window appears and the window manager gives that window the focus.
// Everywhere else (Wayland, the offscreen platform of the tests) nothing is sent.
namespace x11 {

// What the desktop entry being started tells the window manager about itself.
struct StartupLaunch {
    QString name;          // the entry's Name, shown while it starts
    QString idName;        // a word for the entry in the id (the file's name without .desktop)
    QString bin;           // the program's file name
    QString icon;          // a theme icon name or an absolute path; "" for none
    QString applicationId; // the desktop entry's absolute path
    QString wmClass;       // StartupWMClass; "" for none
};

// Sends "new:" for the launch and returns its id, to be passed to the child in
// DESKTOP_STARTUP_ID; "" where there is no X11 display. The sequence is ended
// (endStartup) when a window that carries the id is managed, or 15 s later.
QString beginStartup(const StartupLaunch& launch);
// Sends "remove:" for the id (a start that failed, the time limit); "" is none.
void endStartup(const QString& id);
// Notes the X server time of each press and key from now on: the time a
// launch carries, by which the window manager decides whether the new window
// may take the focus.
void watchUserTime();

// The parts below are pure, for the tests.

// A launch id: "<program>-<pid>-<host>-<name>-<n>_TIME<time>", without the
// _TIME part while no time is known (0). Characters other than letters,
// digits, '.', '_' and '+' in program, host and name become '_', so the id
// needs no quoting in a message nor in the environment; each of the three is
// cut to its first 64 characters.
QString startupId(const QString& program, qint64 pid, const QString& host, const QString& name, int n, quint32 time);
// The most bytes a value takes in a message, quotes and backslashes included:
// with the nine keys of a launch, a message stays far below the 4 kB that
// receivers may take.
constexpr qsizetype kMaxStartupValueBytes = 256;
// A message: the kind ("new", "remove") and a colon, then KEY=value pairs
// separated by spaces; a value with a space, a double quote or a backslash is
// written between double quotes, with those two escaped by a backslash.
// Control characters have no escape in the protocol: they are dropped from a
// text for a person (NAME, DESCRIPTION), which is also cut to fit; any other
// value that holds one or does not fit is left out, as is an empty one.
QByteArray startupMessage(const char* kind, const QList<std::pair<const char*, QString>>& keys);
// The message ended by a NUL, cut into the 20-byte pieces of client messages of
// format 8; the last one is filled up with NULs.
QList<QByteArray> startupMessagePieces(const QByteArray& message);

} // namespace x11
