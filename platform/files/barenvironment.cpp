/*
 * Remembers what each variable held before the bar changed it, in one list shared by the whole
 * process, and rebuilds from that list the environment a started program gets.
 */
#include "platform/files/barenvironment.h"

#include <algorithm>
#include <unistd.h>

namespace barenvironment {

namespace {

std::vector<Original>& stored()
{
    static std::vector<Original> originals;
    return originals;
}

// Cuts at the first '=', so "A=b=c" gives "A".
QByteArray nameOf(const QByteArray& variable) { return variable.left(variable.indexOf('=')); }

} // namespace

void setForBarOnly(const char* name, const QByteArray& value)
{
    auto& originals = stored();
    const bool known = std::any_of(originals.begin(), originals.end(),
                                   [name](const Original& original) { return original.name == name; });
    // Must run before qputenv, which overwrites the old value; a second call for the same name
    // keeps the first record, not the bar's own value.
    if (!known)
        originals.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    qputenv(name, value);
}

const std::vector<Original>& originals() { return stored(); }

std::vector<QByteArray> forStartedProgram(const std::vector<QByteArray>& replaced)
{
    std::vector<QByteArray> names;
    for (const Original& original : stored())
        names.push_back(original.name);
    for (const QByteArray& variable : replaced)
        names.push_back(nameOf(variable));
    std::vector<QByteArray> environment;
    for (char** variable = environ; *variable; ++variable) {
        const QByteArray entry(*variable);
        if (std::find(names.begin(), names.end(), nameOf(entry)) == names.end())
            environment.push_back(entry);
    }
    // A variable that was unset before stays out entirely, while one set to an empty value returns
    // as "NAME=".
    for (const Original& original : stored())
        if (original.wasSet)
            environment.push_back(original.name + '=' + original.value);
    environment.insert(environment.end(), replaced.begin(), replaced.end());
    return environment;
}

} // namespace barenvironment
