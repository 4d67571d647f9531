#pragma once

#include <QByteArray>
#include <vector>

// Variables the bar sets for its own toolkit: which platform Qt takes, and how
// Qt's Wayland side treats the bar's window. A program the bar starts must not
// inherit them (a Qt program would run under XWayland, say, in a Wayland
// session): it gets each one as it was before the bar set it.
namespace barenvironment {

// Sets NAME for the bar alone; before the toolkit starts, on one thread.
void setForBarOnly(const char* name, const QByteArray& value);

struct Original {
    QByteArray name;
    QByteArray value;
    bool wasSet = false;
};

// What the variables set for the bar alone were before.
const std::vector<Original>& originals();

// The environment for a started program, as NAME=VALUE: the bar's own, those
// variables as they were, and each of `replaced` (NAME=VALUE) in place of the
// variable of its name.
std::vector<QByteArray> forStartedProgram(const std::vector<QByteArray>& replaced = {});

} // namespace barenvironment
