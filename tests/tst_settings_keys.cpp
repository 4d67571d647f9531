/*
 * Checks the conversions between settings text and numbers, and the building of slot and icon
 * keys, with tables of input and expected result. SingleText and DoubleText write numbers;
 * LeadingNumber, WholeNumber and StoredPlace read them back; RoundToShort brings a double into
 * 16-bit range. The tables lean on text that a stored setting may hold by accident or on purpose:
 * overflow, stray characters, full-width digits and very long input. Nothing here touches a file
 * or keeps state between tests, so rows can be added or moved freely.
 */
#include "settings/conversions.h"
#include "settings/keys.h"

#include <QTest>
#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Exact comparison: QCOMPARE on doubles is fuzzy, and -0 must not pass for 0.
bool same(double a, double b)
{
    // NaN is unequal even to itself, so == would fail a correct NaN result. Two NaNs match, and
    // NaN against a number does not.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // 0.0 == -0.0 is true, so the sign bit is what tells them apart. Equal infinities pass as they
    // are.
    return a == b && std::signbit(a) == std::signbit(b);
}

QByteArray describe(double actual, double expected)
{
    // Seventeen significant digits are enough to tell any two doubles apart. With fewer, a failure
    // in the last bit would print the same number twice.
    return QByteArray("actual ") + QByteArray::number(actual, 'g', 17) + " expected "
        + QByteArray::number(expected, 'g', 17);
}

} // namespace

// Each test has a _data slot that fills its table, and the test body runs once per row. The QFETCH
// names and types must match the addColumn calls, which is checked only at run time.
class tst_settings_keys : public QObject {
    Q_OBJECT
private slots:
    void slotAndIconKeys_data();
    void slotAndIconKeys();
    void singleText_data();
    void singleText();
    void doubleText_data();
    void doubleText();
    void leadingNumber_data();
    void leadingNumber();
    void leadingNumberLongText_data();
    void leadingNumberLongText();
    void wholeNumber_data();
    void wholeNumber();
    void roundToShort_data();
    void roundToShort();
    void storedPlace_data();
    void storedPlace();
    void placeRoundTrip_data();
    void placeRoundTrip();
};

void tst_settings_keys::slotAndIconKeys_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("slotKey");
    QTest::addColumn<QString>("iconKey");
    QTest::newRow("first slot") << 1 << "1"
                                << "Icon1";
    QTest::newRow("slot 7") << 7 << "7"
                            << "Icon7";
    // The key is compared as text, so padding such as "010" or " 10" would name another setting.
    QTest::newRow("slot 10, no leading zero or blank") << 10 << "10"
                                                       << "Icon10";
    // 32767 is the largest value of a signed 16-bit number, and its key must still be written in
    // full.
    QTest::newRow("last slot") << 32767 << "32767"
                               << "Icon32767";
}

void tst_settings_keys::slotAndIconKeys()
{
    QFETCH(int, n);
    QFETCH(QString, slotKey);
    QFETCH(QString, iconKey);
    QCOMPARE(SlotKey(n), slotKey);
    QCOMPARE(IconKey(n), iconKey);
}

void tst_settings_keys::singleText_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<QString>("text");
    // The rows pin two rules: at most seven significant digits, and zeros instead of an exponent,
    // however large or small the value.
    QTest::newRow("window position") << 3420.0f << "3420";
    QTest::newRow("left of the screen") << -120.0f << "-120";
    QTest::newRow("zero") << 0.0f << "0";
    // A "-0" in the store would be another text for the same position.
    QTest::newRow("negative zero has no sign") << -0.0f << "0";
    QTest::newRow("fraction") << 12.5f << "12.5";
    // The float nearest to 0.1 is about 0.10000000149. Printed with a double's precision it would
    // show that tail; seven digits give 0.1.
    QTest::newRow("single 0.1 shows as typed") << 0.1f << "0.1";
    QTest::newRow("seven digits kept") << 1234567.0f << "1234567";
    // A float holds 12345678 exactly, since it is below 2^24, so the loss is due to the text:
    // seven digits give 1234568, and a zero fills the last place.
    QTest::newRow("eighth digit rounded away") << 12345678.0f << "12345680";
    QTest::newRow("fraction rounded to seven digits") << 0.123456789f << "0.1234568";
    QTest::newRow("small value without exponent") << 1.5e-5f << "0.000015";
    QTest::newRow("large value without exponent") << 1e30f << "1000000000000000000000000000000";
    // The exact value begins 3.4028234..., so seven digits round it down to 3.402823. The text
    // stays below the largest float and can be read back without overflow.
    QTest::newRow("largest single") << std::numeric_limits<float>::max() << "340282300000000000000000000000000000000";
    // Infinity and NaN get a text, but LeadingNumber reads both words as 0, so these two do not
    // survive a round trip.
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << "inf";
    QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << "nan";
}

void tst_settings_keys::singleText()
{
    QFETCH(float, x);
    QFETCH(QString, text);
    QCOMPARE(SingleText(x), text);
}

void tst_settings_keys::doubleText_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    QTest::newRow("default count") << 30.0 << "30";
    QTest::newRow("typed fraction") << 7.5 << "7.5";
    QTest::newRow("largest count") << 32762.0 << "32762";
    QTest::newRow("smallest count") << 0.0 << "0";
    // The sum is 0.30000000000000004 as a double; the stray digit is the seventeenth, and fifteen
    // digits leave 0.3.
    QTest::newRow("binary fraction noise rounded away") << 0.1 + 0.2 << "0.3";
    QTest::newRow("fifteen digits") << 1.0 / 3.0 << "0.333333333333333";
    // Fifteen digits keep 123456789012346, rounded up from ...345678, and three zeros restore the
    // size of the number.
    QTest::newRow("sixteenth digit rounded") << 123456789012345678.0 << "123456789012346000";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("large without exponent") << 1e20 << "100000000000000000000";
    QTest::newRow("small without exponent") << 1e-7 << "0.0000001";
}

void tst_settings_keys::doubleText()
{
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(DoubleText(x), text);
}

void tst_settings_keys::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    // Text without a number at its start reads as 0 and not as an error, so a caller can't tell
    // "abc" from "0". WholeNumber makes that difference.
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("position") << "3420" << 3420.0;
    QTest::newRow("negative") << "-120" << -120.0;
    QTest::newRow("fraction") << "12.5" << 12.5;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    // Reading stops at the first character that can't continue the number, and what was read so
    // far counts.
    QTest::newRow("trailing text") << "35個" << 35.0;
    QTest::newRow("leading blanks") << "   42" << 42.0;
    QTest::newRow("leading tab") << "\t7" << 7.0;
    QTest::newRow("plus sign") << "+5" << 5.0;
    // The comparison looks at the sign bit, so a result of -0 would fail this row.
    QTest::newRow("negative zero reads as zero") << "-0" << 0.0;
    QTest::newRow("no integer digits") << ".5" << 0.5;
    QTest::newRow("point without fraction") << "5." << 5.0;
    QTest::newRow("capital exponent, negative") << "2E-2" << 0.02;
    // An e without digits after it is not part of the number, so reading falls back to the 1
    // before it. The same holds for "1e+".
    QTest::newRow("exponent without digits") << "1e" << 1.0;
    QTest::newRow("exponent sign without digits") << "1e+" << 1.0;
    QTest::newRow("stops after exponent") << "1.5e3x" << 1500.0;
    QTest::newRow("second exponent ignored") << "1e3e4" << 1000.0;
    QTest::newRow("second point ignored") << "12.5.3" << 12.5;
    QTest::newRow("thousands separator stops") << "1,000" << 1.0;
    QTest::newRow("blank inside stops") << "1 000" << 1.0;
    QTest::newRow("comma is no decimal point") << "12,5" << 12.0;
    // strtod would take hex, "nan" and "inf" as numbers. Here hex stops after the 0, and the words
    // in the rows below give 0.
    QTest::newRow("hex is not read") << "0x1A" << 0.0;
    QTest::newRow("double sign") << "--5" << 0.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("nan text") << "nan" << 0.0;
    QTest::newRow("NaN text") << "NaN" << 0.0;
    QTest::newRow("inf text") << "inf" << 0.0;
    QTest::newRow("negative inf text") << "-inf" << 0.0;
    QTest::newRow("Infinity text") << "Infinity" << 0.0;
    // QChar::isDigit and isSpace also accept full-width characters. These rows require ASCII
    // digits and ASCII blanks only.
    QTest::newRow("full-width digits") << "３４２０" << 0.0;
    QTest::newRow("full-width digit after ASCII") << "1２" << 1.0;
    QTest::newRow("full-width space is no blank") << "　5" << 0.0;
    QTest::newRow("nearest double of 0.1") << "0.1" << 0.1;
    QTest::newRow("largest double") << "1.7976931348623157e308" << std::numeric_limits<double>::max();
    // One power of ten past the largest double gives infinity, with its sign, and not 0 or the
    // largest value.
    QTest::newRow("overflow") << "1e309" << kInf;
    QTest::newRow("negative overflow") << "-1e309" << -kInf;
    QTest::newRow("hostile large") << "1e30" << 1e30;
    QTest::newRow("hostile negative large") << "-1e30" << -1e30;
    QTest::newRow("smallest subnormal") << "4.9e-324" << std::numeric_limits<double>::denorm_min();
    QTest::newRow("underflow") << "1e-400" << 0.0;
    // This exponent is about 10^20 and does not fit a 64-bit integer. Counting it up without a
    // limit could wrap round and turn a huge number into a small one.
    QTest::newRow("huge exponent") << "1e99999999999999999999" << kInf;
    QTest::newRow("huge negative exponent") << "1e-99999999999999999999" << 0.0;
    // Zero stays zero whatever the exponent, so the exponent alone must not decide on infinity.
    QTest::newRow("zero with huge exponent") << "0e99999999999" << 0.0;
    // The text is 2^53 + 1, halfway between the doubles 2^53 and 2^53 + 2. The tie goes to the one
    // with the even last bit, 2^53.
    QTest::newRow("halfway rounds to even") << "9007199254740993" << 9007199254740992.0;
}

void tst_settings_keys::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // Text that starts with no number takes this same path, as LeadingNumber returns a plain
    // double with no sign of failure.
    const double actual = LeadingNumber(text);
    QVERIFY2(same(actual, value), describe(actual, value));
}

void tst_settings_keys::leadingNumberLongText_data()
{
    // A megabyte of digits, built here rather than stored.
    constexpr int kLong = 1 << 20;
    // 1 << 20 is 1048576 characters. Work that grew with the square of that length would take
    // about 10^12 steps, so these rows also guard the running time.
    const QString zeros(kLong, u'0');
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    // The value is 10^1048576, far beyond the 1.8 * 10^308 that a double can hold.
    QTest::newRow("a million-digit whole number") << QStringLiteral("1") + zeros << kInf;
    // Leading zeros add length but no size, so the count of digits alone must not lead to
    // infinity.
    QTest::newRow("a million leading zeros") << zeros + QStringLiteral("5") << 5.0;
    // The only digit other than 0 stands for 10^-1048577, which is below the smallest double and
    // becomes 0.
    QTest::newRow("a million fraction zeros") << QStringLiteral("0.") + zeros + QStringLiteral("1") << 0.0;
    QTest::newRow("long fraction that does not change the value")
        << QStringLiteral("1.") + zeros + QStringLiteral("1") << 1.0;
    // Just above halfway between two doubles: every dropped digit still counts.
    QTest::newRow("far digit breaks the tie upward")
        << QStringLiteral("9007199254740993.") + zeros + QStringLiteral("1") << 9007199254740994.0;
    QTest::newRow("a million-digit exponent") << QStringLiteral("1e") + QString(kLong, u'9') << kInf;
    QTest::newRow("a million blanks first") << QString(kLong, u' ') + QStringLiteral("12") << 12.0;
    QTest::newRow("a megabyte of letters") << QString(kLong, u'x') << 0.0;
}

void tst_settings_keys::leadingNumberLongText()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    const double actual = LeadingNumber(text);
    QVERIFY2(same(actual, value), describe(actual, value));
}

void tst_settings_keys::wholeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");
    // The whole text must be a number, apart from blanks around it. The number itself need not be
    // whole: 7.5 is accepted.
    QTest::newRow("whole number") << "30" << true << 30.0;
    QTest::newRow("fraction") << "7.5" << true << 7.5;
    QTest::newRow("blanks around") << "  30\t" << true << 30.0;
    QTest::newRow("exponent") << "3e1" << true << 30.0;
    QTest::newRow("negative") << "-1" << true << -1.0;
    // Too large is still a number, so the caller gets infinity and has to bring it into range;
    // RoundToShort does that.
    QTest::newRow("overflow is a number") << "1e309" << true << kInf;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blanks only") << "   " << false << 0.0;
    // LeadingNumber would give 30 here. WholeNumber gives nothing, so typed text with something
    // left over is refused and not cut short.
    QTest::newRow("trailing text") << "30個" << false << 0.0;
    QTest::newRow("blank inside") << "3 0" << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("nan text") << "nan" << false << 0.0;
    QTest::newRow("full-width digits") << "１２" << false << 0.0;
    QTest::newRow("thousands separator") << "1,000" << false << 0.0;
}

void tst_settings_keys::wholeNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);
    const std::optional<double> actual = WholeNumber(text);
    // Must come before the value is looked at: on a mismatch QCOMPARE returns, so an empty
    // optional is never dereferenced below. For rows with false the value column is not used.
    QCOMPARE(actual.has_value(), isNumber);
    if (isNumber)
        QVERIFY2(same(*actual, value), describe(*actual, value));
}

void tst_settings_keys::roundToShort_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("value");
    // Halves go to the even neighbour: 7.5 and 8.5 both give 8. Rounding halves up, or away from
    // zero, would give 9 for 8.5.
    QTest::newRow("7.5 up to even") << 7.5 << 8;
    QTest::newRow("8.5 down to even") << 8.5 << 8;
    QTest::newRow("7.4 down") << 7.4 << 7;
    QTest::newRow("7.6 up") << 7.6 << 8;
    QTest::newRow("0.5 to 0") << 0.5 << 0;
    QTest::newRow("1.5 to 2") << 1.5 << 2;
    QTest::newRow("2.5 to 2") << 2.5 << 2;
    QTest::newRow("-0.5 to 0") << -0.5 << 0;
    QTest::newRow("-7.5 to -8") << -7.5 << -8;
    QTest::newRow("-8.5 to -8") << -8.5 << -8;
    // The largest double below 0.5. Adding 0.5 to it gives exactly 1.0 in double arithmetic, so
    // rounding by floor(x + 0.5) would wrongly return 1.
    QTest::newRow("just below a half") << 0.49999999999999994 << 0;
    QTest::newRow("largest maximum") << 32762.0 << 32762;
    QTest::newRow("top of the range") << 32767.0 << 32767;
    // Rounding to even gives 32768 here, one more than a short can hold, so the limit has to hold
    // for the rounded value too.
    QTest::newRow("halfway above the range is held") << 32767.5 << 32767;
    QTest::newRow("bottom of the range") << -32768.0 << -32768;
    QTest::newRow("above the range") << 40000.0 << 32767;
    QTest::newRow("below the range") << -40000.0 << -32768;
    // Converting a double that does not fit the integer type is undefined in C++, so the range
    // must be enforced before the conversion.
    QTest::newRow("hostile large") << 1e30 << 32767;
    QTest::newRow("hostile negative large") << -1e30 << -32768;
    QTest::newRow("infinity") << kInf << 32767;
    QTest::newRow("negative infinity") << -kInf << -32768;
    // NaN compares false with both limits, so a range check alone would let it through; it needs a
    // result of its own, 0.
    QTest::newRow("nan") << kNaN << 0;
}

void tst_settings_keys::roundToShort()
{
    QFETCH(double, x);
    QFETCH(int, value);
    QCOMPARE(int(RoundToShort(x)), value);
}

void tst_settings_keys::storedPlace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("place");
    QTest::newRow("missing") << "" << 0.0f;
    QTest::newRow("stored position") << "3420" << 3420.0f;
    QTest::newRow("partly off the left edge") << "-120" << -120.0f;
    QTest::newRow("negative zero") << "-0" << 0.0f;
    // A float holds whole numbers exactly up to 2^24, so 491505 and 491506 stay distinct and the
    // limit itself is exact.
    QTest::newRow("at the limit") << "491505" << 491505.0f;
    QTest::newRow("past the limit") << "491506" << 491505.0f;
    QTest::newRow("hostile 1e30") << "1e30" << 491505.0f;
    QTest::newRow("hostile -1e30") << "-1e30" << -491505.0f;
    // A number too large for a double is held at the limit on its side, while the word "inf" is no
    // number and gives 0.
    QTest::newRow("overflowing text") << "1e309" << 491505.0f;
    QTest::newRow("negative overflowing text") << "-1e309" << -491505.0f;
    QTest::newRow("hostile inf text") << "inf" << 0.0f;
    QTest::newRow("hostile nan text") << "nan" << 0.0f;
    QTest::newRow("letters") << "left" << 0.0f;
}

void tst_settings_keys::storedPlace()
{
    QFETCH(QString, text);
    QFETCH(float, place);
    const float actual = StoredPlace(text);
    QVERIFY(std::isfinite(actual));
    QCOMPARE(actual, place);
    // Any place read back must convert to a window coordinate without overflow.
    QVERIFY(std::abs(actual) <= float(kPlaceLimitTwips));
}

void tst_settings_keys::placeRoundTrip_data()
{
    QTest::addColumn<float>("left");
    QTest::newRow("top-left corner") << 0.0f;
    QTest::newRow("on screen") << 3420.0f;
    QTest::newRow("partly off the left edge") << -1500.0f;
    // Places within the limit have at most six digits before the point, so SingleText's seven
    // digits keep whole ones unchanged.
    QTest::newRow("far right on a wide desktop") << 115200.0f;
}

// A position saved with SingleText comes back as the same Left.
void tst_settings_keys::placeRoundTrip()
{
    QFETCH(float, left);
    QCOMPARE(StoredPlace(SingleText(left)), left);
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc output
// is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_settings_keys)
#include "tst_settings_keys.moc"
