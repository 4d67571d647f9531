#include "settings/conversions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

// Writes x rounded to the given number of significant digits in plain
// decimal: no exponent, no thousands separators, "." whatever the locale.
template <typename Real> QString plainDecimal(Real x, int significantDigits)
{
    if (x == 0)
        return QStringLiteral("0"); // -0 included: it is not a negative value
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::scientific,
                                   significantDigits - 1);
    const std::string_view sci(buf.data(), size_t(res.ptr - buf.data()));
    if (!std::isfinite(x))
        return QString::fromLatin1(sci.data(), qsizetype(sci.size()));

    // sci is "[-]d.ddddde[+-]xx": take the digits and the exponent apart.
    const bool negative = sci.front() == '-';
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    int exponent = 0;
    const std::string_view expText = sci.substr(ePos + 1);
    std::from_chars(expText.data() + (expText.front() == '+' ? 1 : 0), expText.data() + expText.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    const int count = int(digits.size());
    if (exponent >= count - 1) {
        out += digits;
        out.append(size_t(exponent - (count - 1)), '0');
    } else if (exponent >= 0) {
        out += digits.substr(0, size_t(exponent + 1));
        out += '.';
        out += digits.substr(size_t(exponent + 1));
    } else {
        out += "0.";
        out.append(size_t(-exponent - 1), '0');
        out += digits;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; } // ASCII only: full-width digits are not numbers here

struct Scan {
    double value = 0;
    qsizetype end = 0; // first character after the number (or after the blanks when there is none)
    bool hasDigit = false;
};

// Reads [blanks][sign]digits[.digits][(E|e)[sign]digits] from the start of the
// text. The work is linear in the text and bounded in memory however long the
// digit run: only the first significant digits matter to the nearest double,
// and the rest count as "something non-zero" at most.
Scan scanNumber(QStringView text)
{
    // 767 significant digits decide any double; one more keeps the sticky bit.
    constexpr size_t kKeptDigits = 780;
    // Well past any double's range, small enough that the sums below never overflow.
    constexpr int64_t kExponentCap = 1'000'000'000;

    Scan scan;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isBlank(text[i]))
        ++i;
    scan.end = i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    std::string digits;   // significant digits kept, without leading zeros
    bool dropped = false; // a non-zero digit beyond the kept ones
    int64_t scale = 0;    // value = digits × 10^scale
    auto takeDigit = [&](char d, bool fraction) {
        if (digits.empty() && d == '0') {
            if (fraction)
                --scale;
            return;
        }
        if (digits.size() < kKeptDigits) {
            digits += d;
            if (fraction)
                --scale;
        } else {
            dropped = dropped || d != '0';
            if (!fraction)
                ++scale;
        }
    };

    while (i < n && isDigit(text[i])) {
        takeDigit(char(text[i].unicode()), false);
        scan.hasDigit = true;
        ++i;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            takeDigit(char(text[i].unicode()), true);
            scan.hasDigit = true;
            ++i;
        }
    }
    if (!scan.hasDigit)
        return scan; // "", "abc", "-", ".", "nan", "inf", "１２": no number

    scan.end = i;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        bool expNegative = false;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            expNegative = text[j] == u'-';
            ++j;
        }
        if (j < n && isDigit(text[j])) {
            int64_t exponent = 0;
            while (j < n && isDigit(text[j])) {
                exponent = std::min(kExponentCap, exponent * 10 + (text[j].unicode() - u'0'));
                ++j;
            }
            scale += expNegative ? -exponent : exponent;
            scan.end = j;
        }
    }

    if (digits.empty())
        return scan; // zero, "-0" included, reads as plain 0
    if (dropped) {
        digits += '1';
        --scale;
    }

    double magnitude = 0;
    const int64_t topPower = scale + int64_t(digits.size()); // 10^(topPower-1) <= value < 10^topPower
    if (topPower > 400) {
        magnitude = std::numeric_limits<double>::infinity();
    } else if (topPower < -400) {
        magnitude = 0;
    } else {
        digits += 'e';
        digits += std::to_string(scale);
        const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        if (res.ec == std::errc::result_out_of_range)
            magnitude = topPower > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    scan.value = negative && magnitude != 0 ? -magnitude : magnitude;
    return scan;
}

} // namespace

QString SingleText(float x) { return plainDecimal(x, 7); }
QString DoubleText(double x) { return plainDecimal(x, 15); }

double LeadingNumber(QStringView text) { return scanNumber(text).value; }

std::optional<double> WholeNumber(QStringView text)
{
    const Scan scan = scanNumber(text);
    if (!scan.hasDigit)
        return std::nullopt;
    qsizetype i = scan.end;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i != text.size())
        return std::nullopt;
    return scan.value;
}

double RoundHalfEven(double x)
{
    if (!std::isfinite(x))
        return x;
    // x - floor(x) is exact for every finite double.
    const double below = std::floor(x);
    const double fraction = x - below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0))
        return below + 1;
    return below;
}

int16_t RoundToShort(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::clamp(RoundHalfEven(x), double(std::numeric_limits<int16_t>::min()),
                                double(std::numeric_limits<int16_t>::max()));
    return int16_t(r);
}

float StoredPlace(QStringView text)
{
    const double v = LeadingNumber(text);
    if (std::isnan(v))
        return 0;
    return float(std::clamp(v, -kPlaceLimitTwips, kPlaceLimitTwips));
}

namespace {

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
