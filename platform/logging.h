#pragma once

#include <QLoggingCategory>

// Failures the program recovers from without telling the user (a window state the
// window manager was not asked for, a program that did not start, a store error, an
// icon refused). Debug messages only, so the category is silent unless a developer
// turns it on: QT_LOGGING_RULES="kestavor.platform.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
