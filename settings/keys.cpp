/*
 * Builds the per-slot key names: slot 3 gives "3" and "Icon3".
 */
#include "settings/keys.h"

QString SlotKey(int n) { return QString::number(n); }
QString IconKey(int n) { return QStringLiteral("Icon") + SlotKey(n); }
