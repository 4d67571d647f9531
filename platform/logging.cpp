#include "platform/logging.h"

// Info and above are enabled by default; these categories write debug messages only.
Q_LOGGING_CATEGORY(lcApp, "kestavor.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "kestavor.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSlots, "kestavor.slots", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "kestavor.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFiles, "kestavor.files", QtInfoMsg)
