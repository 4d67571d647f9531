#include "slots/rules.h"

#include "platform/traycodes.h"
#include "settings/keys.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace {

// Exact, case-sensitive: only the letter cases listed count.
bool endsAsOneOf(QStringView path, std::initializer_list<const char16_t*> endings)
{
    const QStringView t = LastThree(path);
    return std::any_of(endings.begin(), endings.end(), [t](const char16_t* e) { return t == QStringView(e); });
}

// Round to the nearest 32-bit integer, halves to even; NaN gives 0 and
// out-of-range values the nearest end, so the conversion is always defined.
int64_t roundToLong(double x)
{
    if (std::isnan(x))
        return 0;
    return int64_t(std::clamp(RoundHalfEven(x), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

// True for a character that would break the line or reorder it when drawn.
bool breaksLine(char16_t c)
{
    return (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e)
        || (c >= 0x2066 && c <= 0x2069);
}

// The start and the end of a long text with "…" between, never splitting a
// surrogate pair.
QStringView headOf(QStringView text, qsizetype n)
{
    if (n > 0 && n < text.size() && text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}
QStringView tailOf(QStringView text, qsizetype n)
{
    if (n > 0 && n < text.size() && text[text.size() - n].isLowSurrogate())
        --n;
    return text.right(n);
}

} // namespace

QString PathAsText(QStringView path)
{
    if (path.size() > kShownPathLength) {
        const qsizetype kept = kShownPathLength - 1;
        return PathAsText(headOf(path, kept - kept / 2)) + QChar(u'\u2026') + PathAsText(tailOf(path, kept / 2));
    }
    QString out;
    out.reserve(path.size());
    for (const QChar ch : path) {
        const char16_t c = ch.unicode();
        if (c < 0x20)
            out += QChar(char16_t(0x2400 + c));
        else if (c == 0x7f)
            out += QChar(char16_t(0x2421));
        else if (breaksLine(c))
            out += QChar(char16_t(0xfffd));
        else
            out += ch;
    }
    return out;
}

bool NamesAFile(QStringView path) { return !path.contains(QChar(u'\0')); }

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

QString DroppedFile(const QList<QUrl>& urls)
{
    if (urls.size() != 1)
        return {};
    const QUrl& url = urls.first();
    if (!url.isValid() || url.scheme() != u"file" || !(url.host().isEmpty() || url.host() == u"localhost"))
        return {};
    const QString path = url.toLocalFile();
    return path.startsWith(QLatin1Char('/')) ? path : QString();
}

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

bool PlaceWorthSaving(bool placed, const QRect& frame, const QList<QRect>& screens)
{
    return placed && std::any_of(screens.begin(), screens.end(), [&](const QRect& s) { return s.intersects(frame); });
}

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
