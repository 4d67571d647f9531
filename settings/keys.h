#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// The application name is written in two forms at different call sites; the
// store folds ASCII case, so both reach the same values.
inline const QString kAppName = QStringLiteral("Kestavor40");
inline const QString kAppNameUpper = QStringLiteral("KESTAVOR40");
inline const QString kSection = QStringLiteral("設定");

inline const QString kKeyX = QStringLiteral("X");
inline const QString kKeyY = QStringLiteral("Y");
inline const QString kKeyX2 = QStringLiteral("X2");
inline const QString kKeyY2 = QStringLiteral("Y2");
inline const QString kKeyOnTop = QStringLiteral("常に手前");
inline const QString kKeyCount = QStringLiteral("ｽｲｯﾁ数");

// "7" for slot 7.
QString SlotKey(int n);
// "Icon7" for slot 7.
QString IconKey(int n);

// Plain decimal text of x rounded to 7 significant digits.
QString SingleText(float x);
// Plain decimal text of x rounded to 15 significant digits.
QString DoubleText(double x);
// The number at the start of the text (blanks skipped, sign, digits, fraction,
// exponent); 0 when there is none. Never fails.
double LeadingNumber(QStringView text);
// The text as one number in the same notation, blanks allowed around it;
// nullopt when anything else is in the text or it has no digit.
std::optional<double> WholeNumber(QStringView text);
// Nearest whole number, halves to the even neighbour (NaN and infinities unchanged).
double RoundHalfEven(double x);
// Nearest 16-bit integer, halves to the even neighbour; out of range is held
// to the nearest end and NaN gives 0.
int16_t RoundToShort(double x);

// A stored window place ("X", "Y", "X2", "Y2") as a Left or Top in twips:
// LeadingNumber as single precision, held to a range a window can take.
float StoredPlace(QStringView text);
// The most a stored place may be from 0 in either direction: the 16-bit pixel
// coordinates of an X11 window at 15 twips per pixel.
inline constexpr double kPlaceLimitTwips = 32767.0 * 15.0;
