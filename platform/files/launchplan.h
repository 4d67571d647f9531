#pragma once

#include "platform/filekind.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// How a slot's file is started, decided from what one look at the file
// learnt: no rule here touches a file.

// The program to exec, its arguments, its working folder (the file's own
// folder) and, for wine, the prefix to start it in ("" for wine's default).
struct LaunchPlan {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    QString winePrefix;
};

// True when the file goes through wine: it begins with "MZ", or it is a .bat
// or .com file (in any letter case) that may not be executed here.
bool NeedsWine(const QString& path, const FileFacts& facts);

// What a name in the file system is, as far as the wine prefix rule goes.
enum class NameIs { Nothing, File, Folder };
using NameLookup = std::function<NameIs(const QString& path)>;

// The nearest folder above the file at path that holds both a drive_c folder
// and a system.reg file; "" when there is none. path is taken as absolute.
QString WinePrefixOf(const QString& path, const NameLookup& lookup);

// Who may change a name in the file system, as far as the wine prefix rule goes.
struct NameOwner {
    bool there = false;
    bool ours = false;           // it belongs to this user
    bool othersMayWrite = false; // everyone may write to it
};
using OwnerLookup = std::function<NameOwner(const QString& path)>;

// True when FOLDER (as WinePrefixOf found it) may be the user's wine prefix:
// the folder, its drive_c and its system.reg belong to the user, as wine
// itself requires of a prefix, and the folder is not open to everyone's
// writing (as /tmp is, where anyone may plant the other two).
bool IsOwnWinePrefix(const QString& folder, const OwnerLookup& owner);

// Decides how to start the file at path. A file that needs wine goes through
// it, given as the wine executable's path ("" when there is none); anything
// else is exec'd itself, so that exec's refusal reports a file that cannot
// run. nullopt when the file needs wine and cannot be given to it, or when the
// path can name no file.
std::optional<LaunchPlan> planLaunch(const QString& path, const FileFacts& facts, const QString& wine);
