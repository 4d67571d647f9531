#include "slots/rules.h"

QStringView LastThree(QStringView path) { return path.size() <= 3 ? path : path.right(3); }
SlotLook DisplayCase(QStringView path) { return path.isEmpty() ? SlotLook::Empty : SlotLook::StockFile; }
bool IsStartable(QStringView) { return false; }
std::optional<int> JumpOffset(int, int) { return 0; }
std::optional<int> StoredMaximum(QStringView) { return std::nullopt; }
bool CountAccepted(double v) { return v >= 5 && v <= 32767; }
int DecodeTrayCode(double, double) { return 0; }
TrayAction TrayDispatch(int) { return TrayAction::None; }
