/*
 * Works out where the bar's frame belongs by rectangle arithmetic alone, moving no window and
 * keeping no state. PlaceAfterScreensChange chooses between PlaceOnSomeScreen, which leaves a
 * partly visible frame alone, and FitOnNearestScreen, which both fall back on. A result equal to
 * the frame's own top-left means no move.
 */
#include "bar/barplace.h"

#include <algorithm>
#include <limits>

bool PlaceWorthSaving(bool placed, const QRect& frame, const QList<QRect>& screens)
{
    return placed && std::any_of(screens.begin(), screens.end(), [&](const QRect& s) { return s.intersects(frame); });
}

namespace {

// The squared distance between two rectangles (0 when they touch or overlap).
qint64 gap(const QRect& a, const QRect& b)
{
    // Widened before subtracting, so that coordinates far apart cannot overflow int.
    const qint64 dx = std::max<qint64>({0, qint64(b.left()) - a.right(), qint64(a.left()) - b.right()});
    const qint64 dy = std::max<qint64>({0, qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()});
    return dx * dx + dy * dy;
}

bool whollyOnAScreen(const QRect& frame, const QList<QRect>& screens)
{
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& s) { return s.contains(frame); });
}

int fitInto(int start, int length, int areaStart, int areaLength)
{
    // The outer max wins when the length exceeds the area: in an area from 0 to 1000, length 300
    // at 900 gives 700, but length 1200 gives 0.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

} // namespace

QPoint PlaceOnSomeScreen(const QRect& frame, const QList<QRect>& screens, const QList<QRect>& available)
{
    if (std::any_of(screens.begin(), screens.end(), [&](const QRect& s) { return s.intersects(frame); }))
        return frame.topLeft();
    return FitOnNearestScreen(frame, screens, available);
}

QPoint FitOnNearestScreen(const QRect& frame, const QList<QRect>& screens, const QList<QRect>& available)
{
    if (screens.isEmpty())
        return frame.topLeft();
    qsizetype nearest = 0;
    qint64 best = std::numeric_limits<qint64>::max();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        // Strictly less, so the first of equally near screens wins.
        if (const qint64 d = gap(frame, screens[i]); d < best) {
            best = d;
            nearest = i;
        }
    }
    // A missing or invalid available area falls back to the whole screen.
    const QRect area = nearest < available.size() && available[nearest].isValid() ? available[nearest]
                                                                                  : screens[nearest];
    return {fitInto(frame.x(), frame.width(), area.x(), area.width()),
            fitInto(frame.y(), frame.height(), area.y(), area.height())};
}

QPoint PlaceAfterScreensChange(const QRect& frame, const QList<QRect>& before, const QList<QRect>& screens,
                               const QList<QRect>& available)
{
    // An empty `before` fails this test, as does a frame that already hung off an edge.
    if (whollyOnAScreen(frame, before) && !whollyOnAScreen(frame, screens))
        return FitOnNearestScreen(frame, screens, available);
    return PlaceOnSomeScreen(frame, screens, available);
}
