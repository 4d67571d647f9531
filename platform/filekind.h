#pragma once

#include <QByteArray>
#include <QString>

// What a file is, as far as starting it goes.
enum class FileKind {
    Other,         // a document, a folder, a device, a file without the execute permission
    Missing,       // nothing by that name
    NativeProgram, // a regular file the user may execute that begins with "\x7fELF" or "#!"
    DesktopEntry,  // a valid desktop entry of Type=Application that is not hidden
};

// What one look at a file learns: enough to show it and to plan its start, so
// that a press looks at its file once.
struct FileFacts {
    FileKind kind = FileKind::Other;
    // The icon the file names: a theme icon name or an absolute image path; "" for none.
    QString icon{};
    // A regular file whose first bytes could be read.
    bool readable = false;
    // The user may execute it (a folder counts, as exec later refuses it).
    bool executable = false;
    // It begins with "MZ": a Windows or DOS program, whatever its name.
    bool windowsProgram = false;
    // The wine prefix the file lies in (a folder holding drive_c and system.reg);
    // "" outside any, and for a file that does not go through wine.
    QString winePrefix{};
    // A desktop entry's bytes, parsed again at its start rather than read again.
    QByteArray entry{};
    // A desktop entry that says StartupNotify=true: its program ends the launch
    // feedback itself once its window is up.
    bool startupNotify = false;
};
