#pragma once

#include <QString>
#include <QStringList>

// What a start of the program is asked to do by its arguments. The bar takes
// no settings on the command line; these are the usual answers of a command,
// and turning the start at login on or off (which starts no bar).
enum class StartAction { RunBar, ShowHelp, ShowVersion, Autostart, BadOption, BadAutostartValue };

struct CommandLine {
    StartAction action = StartAction::RunBar;
    QString badOption;        // the argument not understood (BadOption), or the value after --autostart
    bool autostartOn = false; // --autostart on (Autostart)
};

// The arguments after the program name; the first one decides.
CommandLine parseCommandLine(const QStringList& arguments);

// The short usage: what the bar is and where its settings live.
QString usageText(const QString& settingsPath);
// "Kestavor V4.0" and the version of this build.
QString versionText();

// Answers --help, --version, --autostart and a bad option on the standard
// streams and returns the exit status (0; 1 when the autostart entry could not
// be written or removed; 2 for a bad option).
int answerCommandLine(const CommandLine& commandLine, const QString& settingsPath);

// ARGV's arguments after the program name.
QStringList commandLineArguments(int argc, char* argv[]);
