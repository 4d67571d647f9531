#include "slots/slotnames.h"

#include "settings/conversions.h"

#include <algorithm>

QString SlotButtonName(int slot, QStringView path)
{
    if (path.isEmpty())
        return QStringLiteral("アイコン%1 未登録").arg(slot);
    // Stored paths may come from either kind of system, so both separators count.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QStringView name = cut + 1 < path.size() ? path.mid(cut + 1) : path;
    return QStringLiteral("アイコン%1 ").arg(slot) + PathAsText(name);
}

QString JumpButtonName(int target) { return QStringLiteral("%1番目へ").arg(target); }
