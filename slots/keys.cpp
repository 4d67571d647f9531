/*
 * Builds the settings keys for slots and converts numbers to and from text.
 */
#include "slots/keys.h"

QString SlotKey(int n) { return QString::number(n); }
QString IconKey(int n) { return QStringLiteral("Icon") + SlotKey(n); }
// Seven digits hide the widening to double: 0.1f gives "0.1", not "0.100000001490116".
QString SingleText(float x) { return QString::number(double(x), 'g', 7); }
QString DoubleText(double x) { return QString::number(x, 'g', 15); }
double LeadingNumber(QStringView text) { return text.toDouble(); }
int16_t RoundToShort(double x) { return int16_t(x); }
float StoredPlace(QStringView text) { return float(LeadingNumber(text)); }
