#pragma once

#include <QLoggingCategory>

// Failures the program recovers from without telling the user (a window state the
// window manager was not asked for, a program that did not start, a store error, an
// icon refused). Debug messages only, so each category is silent unless a developer
// turns it on: QT_LOGGING_RULES="kestavor.*.debug=true" for all of them, or one
// room's, such as "kestavor.settings.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcApp)      // kestavor.app: start-up, the one-bar socket
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // kestavor.settings: the store
Q_DECLARE_LOGGING_CATEGORY(lcSlots)    // kestavor.slots: what the strip shows
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // kestavor.platform: windows, tray, display
Q_DECLARE_LOGGING_CATEGORY(lcFiles)    // kestavor.files: the looks, pictures, starts
