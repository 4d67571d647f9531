#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <cmath>

// Sizes and places of the windows are kept in twips (1/1440 inch), so that
// they scale with the screen's resolution; this is the one place that turns
// them into pixels.
namespace twips {

// Out-of-range values (a hostile stored position, say) are held to what a
// window system can place (X11 keeps positions in 16 bits); NaN counts as 0.
inline constexpr double kMaxPixels = 32767;

inline int toPixels(double twips, double twipsPerPixel)
{
    const double px = twips / twipsPerPixel;
    if (std::isnan(px))
        return 0;
    return static_cast<int>(std::lround(std::clamp(px, -kMaxPixels, kMaxPixels)));
}

inline double fromPixels(double pixels, double twipsPerPixel) { return pixels * twipsPerPixel; }

inline QSize toPixels(double w, double h, double twipsPerPixel)
{
    return {toPixels(w, twipsPerPixel), toPixels(h, twipsPerPixel)};
}

inline QRect toPixels(double left, double top, double w, double h, double twipsPerPixel)
{
    return {toPixels(left, twipsPerPixel), toPixels(top, twipsPerPixel), toPixels(w, twipsPerPixel),
            toPixels(h, twipsPerPixel)};
}

} // namespace twips
