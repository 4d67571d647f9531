#pragma once

#include <QByteArray>
#include <QString>

// Starting the bar at login: a copy of the program's desktop entry in the
// user's autostart folder, which the desktop reads when a session begins.
namespace autostart {

// $XDG_CONFIG_HOME/autostart/kestavor40.desktop (~/.config when that is unset
// or not absolute).
QString entryPath();

// The running program's absolute path as the system spells it: the bytes of
// the link /proc/self/exe.
QByteArray programFile();
// For tests: that path as text.
QString programPath();

// Where the desktop entry is installed with PROGRAM: <prefix>/bin/kestavor40
// has <prefix>/share/applications/<application id>.desktop.
QString installedEntryPath(const QString& program);
// The text of that entry, or, where there is none (a build that was never
// installed), of the one built into the program.
QString installedEntryText(const QString& program);

// ENTRY with the Exec (and TryExec) of its [Desktop Entry] group naming
// PROGRAM, quoted as the desktop entry rules ask where it needs to be.
QString withProgram(const QString& entry, const QString& program);

struct Result {
    bool ok = false;
    QString message; // one line, for stdout when ok, else for stderr
};

// Writes the autostart entry for PROGRAM at PATH, making its folder: a new
// file renamed over the name, with TryExec naming the program too. A link or
// anything but a regular file at PATH is refused, and left as it is.
Result enable(const QString& path, const QString& program);
// enable() for the program at FILE, as the system spells it. A desktop entry
// is UTF-8 and has no escape for other bytes: a path that is no valid UTF-8
// is refused.
Result enableFile(const QString& path, const QByteArray& file);
// Removes the entry at PATH; one that is not there is no failure.
Result disable(const QString& path);

} // namespace autostart
