#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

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

// A path as text to show, drawn the way it is stored: C0 controls and DEL become
// their visible control pictures (a tab shows as U+2409), and C1 controls, line
// and paragraph separators and the bidi embeddings, overrides and isolates,
// which would break the line or reorder it, become U+FFFD. A path longer than
// kShownPathLength characters keeps its start and its end with "…" between, so
// that a box showing it always fits on the screen.
constexpr qsizetype kShownPathLength = 200;
QString PathAsText(QStringView path);

// False for a stored value that cannot name a file: one holding a NUL, which
// no file name can (the store also ends a value that is no path with one).
bool NamesAFile(QStringView path);
