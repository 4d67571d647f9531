#include "bar/trayrules.h"

#include "platform/traycodes.h"
#include "settings/conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Round to the nearest 32-bit integer, halves to even; NaN gives 0 and
// out-of-range values the nearest end, so the conversion is always defined.
int64_t roundToLong(double x)
{
    if (std::isnan(x))
        return 0;
    return int64_t(std::clamp(RoundHalfEven(x), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

} // namespace

int DecodeTrayCode(double x, double twipsPerPixel)
{
    const int64_t dividend = roundToLong(x);
    const int64_t divisor = roundToLong(twipsPerPixel);
    if (divisor == 0)
        return 0;
    // In 64 bits, INT32_MIN / -1 is no overflow; its one result above INT32_MAX is held there.
    return int(std::min<int64_t>(dividend / divisor, std::numeric_limits<int32_t>::max()));
}

TrayAction TrayDispatch(int code)
{
    switch (code) {
    case traycode::kMouseMove:
        return TrayAction::Update;
    case traycode::kLeftDown:
        return TrayAction::ShowBar;
    case traycode::kRightDown:
        return TrayAction::Menu;
    default:
        return TrayAction::None;
    }
}
