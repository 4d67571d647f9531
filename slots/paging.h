#pragma once

#include <QStringView>
#include <optional>

// The bar shows this many slots at a time, at display positions 1 to kDisplayPositions.
inline constexpr int kDisplayPositions = 5;
// The most slots a bar can have (the scroll bar keeps 16-bit values), and the
// page offset that shows the last of them.
inline constexpr int kMaxSlotCount = 32767;
inline constexpr int kMaxOffset = kMaxSlotCount - kDisplayPositions;

// The page offset a jump button sets for target slot t with the scroll bar's
// maximum; nullopt when the bar has no such slot.
std::optional<int> JumpOffset(int target, int max);

// Where the keyboard focus goes from display position k by one step (-1 or +1)
// among the five slot buttons: to the neighbour, or at either end to the same
// position with the page moved by one slot while the scroll bar allows.
struct SlotFocus {
    int position;
    int offset;
    bool operator==(const SlotFocus&) const = default;
};
SlotFocus StepSlotFocus(int position, int offset, int max, int step);

// The scroll-bar maximum that a stored "ｽｲｯﾁ数" gives; nullopt keeps the
// maximum the bar starts with.
std::optional<int> StoredMaximum(QStringView text);

// True when the count typed in the icon-count dialog is in range.
bool CountAccepted(double v);
