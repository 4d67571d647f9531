/*
 * Runs the file without arguments, as a process that outlives this one.
 */
#include "platform/qtplatform.h"

#include <QProcess>

bool QtPlatform::startDetached(const QString& path) { return QProcess::startDetached(path, {}); }
