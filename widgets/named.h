#pragma once

#include <QLatin1String>
#include <QObject>

// Names a control as it is made (`named(new QLabel(text, parent), "Label1")`):
// tests, the accessibility tree and the help pictures find controls by name.
template <class T> T* named(T* object, const char* name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}
