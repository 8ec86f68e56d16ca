/*
 * Checks the conversion between colour text in settings files and QColor. parseColorText returns
 * an empty optional for text it rejects, and colorFromText turns the same text into black.
 * colorToText writes a standard name where one matches, and otherwise a dollar sign and eight
 * upper-case hex digits in blue-green-red order. Table-driven slots cover both directions, and a
 * last slot round-trips every standard name and the first 25 system colour values.
 */
#include "TestSuites.h"

#include <optional>

#include <QColor>
#include <QTest>

#include "settings/ColorText.h"

// Lets the data columns carry std::optional<QColor>; the empty optional marks text that must be
// rejected.
Q_DECLARE_METATYPE(std::optional<QColor>)

class TestColorText : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void format_data();
    void format();
    void everyNameRoundTrips();
};

void TestColorText::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::optional<QColor>>("expected");

    QTest::newRow("standard name") << QByteArray("clNavy") << std::optional<QColor>(QColor(0x00, 0x00, 0x80));
    QTest::newRow("name in lower case") << QByteArray("clblack") << std::optional<QColor>(QColor(Qt::black));
    QTest::newRow("name in upper case") << QByteArray("CLFUCHSIA") << std::optional<QColor>(QColor(0xFF, 0x00, 0xFF));
    // The hex digits are read as blue-green-red from the high byte down. In $000080FF the low byte
    // FF is red, 80 is green and 00 is blue, which gives QColor(0xFF, 0x80, 0x00).
    QTest::newRow("blue-green-red: red") << QByteArray("$000000FF") << std::optional<QColor>(QColor(0xFF, 0, 0));
    QTest::newRow("blue-green-red: blue") << QByteArray("$FF0000") << std::optional<QColor>(QColor(0, 0, 0xFF));
    QTest::newRow("orange") << QByteArray("$000080FF") << std::optional<QColor>(QColor(0xFF, 0x80, 0x00));
    QTest::newRow("lower-case hexadecimal")
        << QByteArray("$00c0ffee") << std::optional<QColor>(QColor(0xEE, 0xFF, 0xC0));
    QTest::newRow("decimal integer") << QByteArray("255") << std::optional<QColor>(QColor(0xFF, 0, 0));
    QTest::newRow("system colour name") << QByteArray("clWindow") << std::optional<QColor>(QColor(Qt::white));
    // A value with the top bit set names a system colour rather than an RGB triple. The data
    // expects this one to resolve to black, and an index with no colour to fall back to black too.
    QTest::newRow("system colour by number") << QByteArray("$80000008") << std::optional<QColor>(QColor(Qt::black));
    // -2147483643 is 0x80000005 read as a signed 32-bit number, so decimal text reaches system
    // colours as well.
    QTest::newRow("system colour as negative decimal")
        << QByteArray("-2147483643") << std::optional<QColor>(QColor(Qt::white));
    QTest::newRow("unknown system index") << QByteArray("$800000FF") << std::optional<QColor>(QColor(Qt::black));
    QTest::newRow("empty") << QByteArray() << std::optional<QColor>();
    QTest::newRow("unknown name") << QByteArray("clNothing") << std::optional<QColor>();
    QTest::newRow("dollar alone") << QByteArray("$") << std::optional<QColor>();
    QTest::newRow("not hexadecimal") << QByteArray("$00GG0000") << std::optional<QColor>();
    // Nine hex digits cannot fit in 32 bits, so the text is rejected rather than cut short.
    QTest::newRow("more than 32 bits") << QByteArray("$123456789") << std::optional<QColor>();
    QTest::newRow("hash notation is not colour text") << QByteArray("#FF0000") << std::optional<QColor>();
    QTest::newRow("number and more") << QByteArray("12x") << std::optional<QColor>();
    QTest::newRow("blank inside") << QByteArray(" 255") << std::optional<QColor>();
    QTest::newRow("sign inside hexadecimal") << QByteArray("$-1") << std::optional<QColor>();
}

void TestColorText::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(std::optional<QColor>, expected);
    QCOMPARE(marlix::parseColorText(text), expected);
    // The settings file reads a text that is no colour as black.
    QCOMPARE(marlix::colorFromText(text), expected.value_or(QColor(Qt::black)));
}

void TestColorText::format_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("black by name") << QColor(Qt::black) << QByteArray("clBlack");
    QTest::newRow("maroon by name") << QColor(0x80, 0, 0) << QByteArray("clMaroon");
    QTest::newRow("aqua by name") << QColor(0, 0xFF, 0xFF) << QByteArray("clAqua");
    QTest::newRow("other colour in blue-green-red order") << QColor(0xFF, 0x80, 0x00) << QByteArray("$000080FF");
    QTest::newRow("upper-case digits, eight of them") << QColor(0x0A, 0xBC, 0xDE) << QByteArray("$00DEBC0A");
    // Only red, green and blue are written: alpha 0x78 is dropped and the top byte comes out as
    // 00.
    QTest::newRow("alpha is not kept") << QColor(0x12, 0x34, 0x56, 0x78) << QByteArray("$00563412");
}

void TestColorText::format()
{
    QFETCH(QColor, color);
    QFETCH(QByteArray, expected);
    QCOMPARE(marlix::colorToText(color), expected);
}

void TestColorText::everyNameRoundTrips()
{
    const QByteArrayList standard{"clBlack", "clMaroon",  "clGreen",  "clOlive", "clNavy", "clPurple",
                                  "clTeal",  "clGray",    "clSilver", "clRed",   "clLime", "clYellow",
                                  "clBlue",  "clFuchsia", "clAqua",   "clWhite"};
    for (const QByteArray& name : standard) {
        // Names are parsed in lower case, so the loop also covers case-insensitive lookup;
        // formatting must give back the canonical spelling.
        const std::optional<QColor> color = marlix::parseColorText(name.toLower());
        QVERIFY2(color, name.constData());
        QCOMPARE(marlix::colorToText(*color), name);
    }
    // A system colour keeps its name as a value even though a QColor cannot tell it from a plain colour.
    for (marlix::ColorValue index = 0; index < 25; ++index) {
        // Setting the top bit marks the index as a system colour. Its text must start with cl and,
        // read back in upper case, give the same numeric value.
        const marlix::ColorValue value = 0x80000000u | index;
        const QByteArray name = marlix::colorValueToText(value);
        QVERIFY2(name.startsWith("cl"), name.constData());
        QCOMPARE(marlix::colorValueFromText(name.toUpper()), std::optional<marlix::ColorValue>(value));
    }
}

QObject* makeTestColorText()
{
    return new TestColorText;
}

#include "tst_colortext.moc"
