#pragma once

#include <algorithm>
#include <cmath>

// The notification codes of the tray icon: the mouse messages the bar knows
// its notifications by.
namespace traycode {
inline constexpr int kMouseMove = 512;
inline constexpr int kLeftDown = 513;
inline constexpr int kLeftDoubleClick = 515;
inline constexpr int kRightDown = 516;
inline constexpr int kMiddleDown = 519;
} // namespace traycode

// The bar's MouseMove X that carries a notification code, in twips. A whole
// number of twips per pixel (rounded as the bar's decoding rounds it) is used,
// so that the decoding gives the code back on any screen.
inline float TrayX(int code, double twipsPerPixel)
{
    return float(code * std::max(1.0, std::nearbyint(twipsPerPixel)));
}
