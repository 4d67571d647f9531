#pragma once

#include <sys/types.h>

// Reaps a child of the bar once it ends, however long it runs, without a
// handler for SIGCHLD: a program GIO starts straight from the bar (with no
// middle process between) stays the bar's child, and must leave no zombie.
// One thread waits for all of them, on a pidfd each; a child no pidfd could be
// opened for is looked at every second while it runs.
namespace reaper {

void reapWhenEnded(pid_t child);

} // namespace reaper
