#pragma once

#include "platform/files/launchplan.h"

// What fileFacts answers: one look at the file (a stat, its first bytes, a
// desktop entry's keys), without the wine prefix.
FileFacts learnFileFacts(const QString& path);

// The look a start makes when the press has not looked already: the facts,
// and for a file that goes through wine the prefix it lies in.
FileFacts learnLaunchFacts(const QString& path);
