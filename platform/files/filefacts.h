#pragma once

#include "platform/files/launchplan.h"

#include <optional>

// What fileFacts answers: one look at the file (a stat, its first bytes, a
// desktop entry's keys), without the wine prefix.
FileFacts learnFileFacts(const QString& path);

// The look a start makes when the press has not looked already: the facts,
// and for a file that goes through wine the prefix it lies in.
FileFacts learnLaunchFacts(const QString& path);

// What a desktop entry's keys say of it for the launch feedback.
struct EntryNames {
    QString name;    // Name, in the user's language
    QString bin;     // the file name of the program Exec starts; "" when Exec cannot be split
    QString wmClass; // StartupWMClass; "" for none
};
// The names in a desktop entry's bytes (as fileFacts kept them); nullopt when
// they are no key file or GIO is missing. Reads no file.
std::optional<EntryNames> entryNames(const QByteArray& entry);
