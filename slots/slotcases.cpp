#include "slots/slotcases.h"

#include "platform/fileendings.h"

namespace {

// Exact, case-sensitive: only the letter cases of the table count.
Ending endingOf(QStringView path) { return ExactEnding(LastThree(path)); }

} // namespace

QStringView LastThree(QStringView path) { return path.size() <= 3 ? path : path.right(3); }

SlotLook DisplayCase(QStringView path)
{
    const Ending ending = endingOf(path);
    if (ending == Ending::DosProgram || ending == Ending::ProgramInfo)
        return SlotLook::StockExecutable;
    if (path.isEmpty())
        return SlotLook::Empty;
    if (ending != Ending::WindowsProgram && ending != Ending::DosProgram)
        return SlotLook::StockFile;
    return SlotLook::FileIcon;
}

bool IsStartable(QStringView path)
{
    const Ending ending = endingOf(path);
    return ending == Ending::WindowsProgram || ending == Ending::DosProgram;
}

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
