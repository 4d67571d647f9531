#include "bar/barplace.h"

#include <algorithm>

bool PlaceWorthSaving(bool placed, const QRect& frame, const QList<QRect>& screens)
{
    return placed && std::any_of(screens.begin(), screens.end(), [&](const QRect& s) { return s.intersects(frame); });
}
