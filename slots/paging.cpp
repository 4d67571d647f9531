#include "slots/paging.h"

#include "settings/conversions.h"

std::optional<int> JumpOffset(int target, int max)
{
    if (target <= 1)
        return 0;
    if (max >= target - 1)
        return target - 1; // the target and the four slots after it: target at position 1
    if (max >= target - kDisplayPositions)
        return target - kDisplayPositions; // the bar ends within four slots of the target: target at position 5
    return std::nullopt;
}

SlotFocus StepSlotFocus(int position, int offset, int max, int step)
{
    const int next = position + step;
    if (next >= 1 && next <= kDisplayPositions)
        return {next, offset};
    const int moved = offset + step;
    if (moved >= 0 && moved <= max)
        return {position, moved};
    return {position, offset};
}

std::optional<int> StoredMaximum(QStringView text)
{
    const std::optional<double> v = WholeNumber(text);
    if (!v)
        return std::nullopt;
    const double rounded = RoundHalfEven(*v);
    if (!(rounded >= 0 && rounded <= kMaxOffset))
        return std::nullopt;
    return int(RoundToShort(rounded));
}

bool CountAccepted(double v) { return v >= kDisplayPositions && v <= kMaxSlotCount; }
