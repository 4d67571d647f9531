#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// How a slot's file is started: the program to exec, its arguments and its
// working folder (the file's own folder).
struct LaunchPlan {
    QString program;
    QStringList arguments;
    QString workingDirectory;
};

// Decides how to start the file at path. A Windows or DOS program (a file that
// begins with "MZ", or a .bat or .com file that may not be executed here) goes
// through wine, given as the wine executable's path, empty when there is none;
// anything else is exec'd itself, so that exec's refusal reports a file that
// cannot run. nullopt when the file needs wine and cannot be given to it.
std::optional<LaunchPlan> planLaunch(const QString& path, const QString& wine);
