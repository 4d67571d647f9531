#include "platform/logging.h"

// Info and above are enabled by default; this category writes debug messages only.
Q_LOGGING_CATEGORY(lcPlatform, "kestavor.platform", QtInfoMsg)
