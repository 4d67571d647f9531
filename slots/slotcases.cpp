#include "slots/slotcases.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Exact, case-sensitive: only the letter cases listed count.
bool endsAsOneOf(QStringView path, std::initializer_list<const char16_t*> endings)
{
    const QStringView t = LastThree(path);
    return std::any_of(endings.begin(), endings.end(), [t](const char16_t* e) { return t == QStringView(e); });
}

} // namespace

QStringView LastThree(QStringView path) { return path.size() <= 3 ? path : path.right(3); }

SlotLook DisplayCase(QStringView path)
{
    if (endsAsOneOf(path, {u"bat", u"BAT", u"com", u"COM", u"PIF", u"pif"}))
        return SlotLook::StockExecutable;
    if (path.isEmpty())
        return SlotLook::Empty;
    if (!endsAsOneOf(path, {u"bat", u"BAT", u"com", u"COM", u"EXE", u"exe"}))
        return SlotLook::StockFile;
    return SlotLook::FileIcon;
}

bool IsStartable(QStringView path) { return endsAsOneOf(path, {u"exe", u"EXE", u"COM", u"com", u"bat", u"BAT"}); }

bool NeedsFileKind(QStringView path) { return DisplayCase(path) == SlotLook::StockFile; }

SlotCase CaseOf(QStringView path, FileKind kind)
{
    if (!NeedsFileKind(path))
        return {DisplayCase(path), IsStartable(path) ? StartWay::Direct : StartWay::Refused};
    const bool entryName = path.endsWith(u".desktop");
    if (entryName && kind == FileKind::DesktopEntry)
        return {SlotLook::ProgramIcon, StartWay::DesktopEntry};
    // An entry removed since it was registered is a start that fails, as for a
    // deleted EXE file, not a file of the wrong kind.
    if (entryName && kind == FileKind::Missing)
        return {SlotLook::StockFile, StartWay::DesktopEntry};
    if (kind == FileKind::NativeProgram)
        return {SlotLook::ProgramIcon, StartWay::Direct};
    return {SlotLook::StockFile, StartWay::Refused};
}
