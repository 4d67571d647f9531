#pragma once

#include <sys/types.h>

// Reaps a child of the bar once it ends, however long it runs, without a
// handler for SIGCHLD: a program GIO starts straight from the bar (with no
// middle process between) stays the bar's child, and must leave no zombie.
namespace reaper {

void reapWhenEnded(pid_t child);

} // namespace reaper
