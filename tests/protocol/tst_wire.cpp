#include <cfloat>
#include <cmath>

#include <QTest>

#include "wire/EncryptIt.h"
#include "wire/LineFramer.h"
#include "wire/VexaServerStats.h"
#include "wire/VexaUser.h"
#include "wire/VexaUtils.h"

using namespace marlix;

class TestWire : public QObject
{
    Q_OBJECT
private slots:
    void getToken_data();
    void getToken();
    void encryptIsItsOwnInverse();
    void framing_data();
    void framing();
    void framingWhileLinesArePending();
    void framingAfterClear();
    void dateForm_data();
    void dateForm();
    void dateRead_data();
    void dateRead();
    void extremeDatesReadBack_data();
    void extremeDatesReadBack();
    void wholeNumbers_data();
    void wholeNumbers();
    void freshRecordWrite();
    void recordRoundTrip();
    void recordParse_data();
    void recordParse();
    void comments();
    void serverStats_data();
    void serverStats();
};

void TestWire::getToken_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("rest");
    QTest::newRow("cut at first") << QByteArray("a|b|c") << QByteArray("a") << QByteArray("b|c");
    QTest::newRow("no delimiter") << QByteArray("abc") << QByteArray("abc") << QByteArray();
    QTest::newRow("empty field") << QByteArray("|b") << QByteArray() << QByteArray("b");
    QTest::newRow("trailing delimiter") << QByteArray("a|") << QByteArray("a") << QByteArray();
    QTest::newRow("empty text") << QByteArray() << QByteArray() << QByteArray();
}

void TestWire::getToken()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, rest);
    QByteArray owned = text;
    QCOMPARE(GetToken(owned, '|'), token);
    QCOMPARE(owned, rest);
    QByteArrayView view = text;
    QCOMPARE(GetToken(view, '|').toByteArray(), token);
    QCOMPARE(view.toByteArray(), rest);
}

void TestWire::encryptIsItsOwnInverse()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    const QByteArray scrambled = Encrypt(all);
    // 4183 is 0x1057: only its high byte scrambles.
    QCOMPARE(scrambled.at(0x41), char(0x51));
    QCOMPARE(scrambled.at(0x1A), '\n');
    QCOMPARE(Decrypt(scrambled), all);
}

void TestWire::framing_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<bool>("overlong");
    const QByteArray atCap(LineFramer::MaxLineBytes, 'x');
    QTest::newRow("two lines in one read") << QByteArrayList{"A\nB\n"} << QByteArrayList{"A", "B"} << false;
    QTest::newRow("line split over reads") << QByteArrayList{"AB", "C\n"} << QByteArrayList{"ABC"} << false;
    QTest::newRow("partial tail waits") << QByteArrayList{"A\nB"} << QByteArrayList{"A"} << false;
    QTest::newRow("tail completed by the next read")
        << QByteArrayList{"A\nB", "C\nD"} << QByteArrayList{"A", "BC"} << false;
    QTest::newRow("tail longer than what was taken")
        << QByteArrayList{"A\nBCDEF", "G\n"} << QByteArrayList{"A", "BCDEFG"} << false;
    QTest::newRow("one byte per read") << QByteArrayList{"N", "E", "\n", "S", "\n"} << QByteArrayList{"NE", "S"}
                                       << false;
    QTest::newRow("empty lines are lines") << QByteArrayList{"\n\nA\n"} << QByteArrayList{"", "", "A"} << false;
    QTest::newRow("CR stays in the line") << QByteArrayList{"A\r\nB\r", "\n"} << QByteArrayList{"A\r", "B\r"} << false;
    QTest::newRow("nothing read") << QByteArrayList{} << QByteArrayList{} << false;
    QTest::newRow("a line at the cap") << QByteArrayList{atCap + '\n'} << QByteArrayList{atCap} << false;
    QTest::newRow("a tail at the cap waits") << QByteArrayList{atCap} << QByteArrayList{} << false;
    QTest::newRow("the cap ends it") << QByteArrayList{atCap, "x"} << QByteArrayList{} << true;
    QTest::newRow("the cap counts the tail, not the read")
        << QByteArrayList{atCap + "\nA\nB"} << QByteArrayList{atCap, "A"} << false;
    QTest::newRow("lines before an overlong tail are taken")
        << QByteArrayList{"A\n" + atCap + 'x'} << QByteArrayList{"A"} << true;
}

void TestWire::framing()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, lines);
    QFETCH(bool, overlong);
    LineFramer framer;
    QByteArrayList taken;
    QByteArray line;
    for (const QByteArray& chunk : chunks) {
        framer.append(chunk);
        while (framer.takeLine(line))
            taken << line;
    }
    QCOMPARE(taken, lines);
    QCOMPARE(framer.overlong(), overlong);
}

void TestWire::framingWhileLinesArePending()
{
    // A line handler that runs a nested event loop reads more bytes before the lines after its own
    // are taken: the new lines queue up behind them, and each line comes out once.
    LineFramer framer;
    QByteArray line;
    framer.append("A\nB\nC");
    QVERIFY(framer.takeLine(line));
    QCOMPARE(line, QByteArray("A"));
    framer.append("\nD\n");
    QByteArrayList rest;
    while (framer.takeLine(line))
        rest << line;
    QCOMPARE(rest, (QByteArrayList{"B", "C", "D"}));
}

void TestWire::framingAfterClear()
{
    // The half line of a lost connection must not stick to the first line of the next one.
    LineFramer framer;
    QByteArray line;
    framer.append("A\nhalf");
    QVERIFY(framer.takeLine(line));
    QVERIFY(!framer.takeLine(line));
    framer.clear();
    framer.append("B\n");
    QVERIFY(framer.takeLine(line));
    QCOMPARE(line, QByteArray("B"));
    QVERIFY(!framer.takeLine(line));
}

void TestWire::dateForm_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("zero") << 0.0 << QByteArray(" 0.00000000000000E+0000");
    QTest::newRow("1 January 2000") << 36526.0 << QByteArray(" 3.65260000000000E+0004");
    QTest::newRow("with time of day") << 36526.5 << QByteArray(" 3.65265000000000E+0004");
    QTest::newRow("negative") << -1.25 << QByteArray("-1.25000000000000E+0000");
    QTest::newRow("small fraction") << 0.001 << QByteArray(" 1.00000000000000E-0003");
}

void TestWire::dateForm()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(FormatDate(value), text);
    QCOMPARE(FormatDate(value).size(), 23);
    QCOMPARE(ParseDate(text), value);
}

void TestWire::dateRead_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("whole days") << QByteArray("36526") << 36526.0;
    QTest::newRow("fraction and exponent") << QByteArray("3.65265E4") << 36526.5;
    QTest::newRow("not a number") << QByteArray("soon") << 0.0;
    QTest::newRow("empty") << QByteArray() << 0.0;
    QTest::newRow("infinite") << QByteArray("inf") << 0.0;
    QTest::newRow("nan") << QByteArray("nan") << 0.0;
    QTest::newRow("beyond double") << QByteArray("1e400") << 0.0;
}

void TestWire::dateRead()
{
    QFETCH(QByteArray, text);
    QFETCH(double, value);
    QCOMPARE(ParseDate(text), value);
    // Whatever the server sent, the record goes back with a date in the fixed form.
    TVexaUser user;
    QVERIFY(user.Parse("amy^^^^^^^^^" + text + "^^0^^0^"));
    QCOMPARE(user.Write().split('^').at(9), FormatDate(value));
}

void TestWire::extremeDatesReadBack_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("largest") << DBL_MAX;
    QTest::newRow("largest negative") << -DBL_MAX;
    QTest::newRow("just below the largest") << std::nextafter(DBL_MAX, 0.0);
    QTest::newRow("smallest denormal") << std::nextafter(0.0, 1.0);
    QTest::newRow("smallest normal") << DBL_MIN;
}

void TestWire::extremeDatesReadBack()
{
    QFETCH(double, value);
    const QByteArray text = FormatDate(value);
    QCOMPARE(text.size(), 23);
    const double back = ParseDate(text);
    QVERIFY2(std::fabs(back - value) <= std::fabs(value) * 1e-14, text.constData());
    QCOMPARE(FormatDate(back), text);
}

void TestWire::wholeNumbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << QByteArray("12") << true << 12;
    QTest::newRow("minus") << QByteArray("-12") << true << -12;
    QTest::newRow("leading zeros") << QByteArray("000000000000012") << true << 12;
    QTest::newRow("smallest") << QByteArray("-2147483648") << true << int(INT32_MIN);
    QTest::newRow("largest") << QByteArray("2147483647") << true << int(INT32_MAX);
    QTest::newRow("beyond 32 bits") << QByteArray("2147483648") << false << 0;
    QTest::newRow("far beyond") << QByteArray("99999999999999999999999") << false << 0;
    QTest::newRow("plus sign") << QByteArray("+12") << false << 0;
    QTest::newRow("blanks and line end") << QByteArray(" 12\r") << false << 0;
    QTest::newRow("text after a NUL") << QByteArray("12\0x", 5) << false << 0;
    QTest::newRow("minus alone") << QByteArray("-") << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("hexadecimal") << QByteArray("0x1F") << false << 0;
}

void TestWire::wholeNumbers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    qint32 parsed = 0;
    QCOMPARE(ParseWholeNumber(text, parsed), ok);
    QCOMPARE(parsed, value);
    // The user record's login count and the statistics' counts follow the same rule.
    TVexaUser user;
    QCOMPARE(user.Parse("bob^^^^^^^^^^^" + text + "^^0^"), ok);
    TVexaServerStats stats;
    QCOMPARE(stats.Parse(text + "`2`3`4`5`6`1.5`2.5"), ok);
}

void TestWire::freshRecordWrite()
{
    const QByteArray zero = " 0.00000000000000E+0000";
    const QByteArray expected = "^^^^^^^^^" + zero + "^" + zero + "^0^^0^" + zero + "^W^0^0^1^^" + zero + "^^";
    QCOMPARE(TVexaUser().Write(), expected);
}

void TestWire::recordRoundTrip()
{
    TVexaUser user;
    user.UserName = "amy";
    user.Password = "secret";
    user.Comments = TVexaUser::CommentsToWire("likes word games");
    user.FirstLogin = 36526.5;
    user.LoginCount = 42;
    user.OtherNumber = -7;
    user.AccountClass = "T";
    user.MinutesPlayed = 125;
    user.SilenceLeft = 5;
    user.Hat = "3";
    user.Gender = "Female";
    TVexaUser back;
    QVERIFY(back.Parse(user.Write()));
    QCOMPARE(back.Write(), user.Write());
    QCOMPARE(back.Comments, QByteArray("likes/r/word/r/games"));
    QCOMPARE(back.FirstLogin, 36526.5);
}

void TestWire::recordParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QByteArray>("userName");
    QTest::addColumn<int>("loginCount");
    QTest::addColumn<int>("silenceLeft");
    QTest::addColumn<QByteArray>("gender");

    const QByteArray full = "bob^pw^Bob^Smith^Town^Land^b@x^http://x^hi^36526^0^12^555^3^36000^W^60^abc^2^ex^1^Male^";
    QTest::newRow("22 fields") << full << true << QByteArray("bob") << 12 << 0 << QByteArray("Male");
    QTest::newRow("without trailing caret")
        << full.chopped(1) << true << QByteArray("bob") << 12 << 0 << QByteArray("Male");
    QTest::newRow("text after the 22nd caret ignored")
        << full + "more^stuff" << true << QByteArray("bob") << 12 << 0 << QByteArray("Male");
    QTest::newRow("short record keeps text fields empty")
        << QByteArray("bob^pw^^^^^^^^^^7^^0^") << true << QByteArray("bob") << 7 << 0 << QByteArray();
    QTest::newRow("missing login count") << QByteArray("bob^pw^") << false << QByteArray("bob") << 0 << 0
                                         << QByteArray();
    QTest::newRow("letters in login count")
        << QByteArray("bob^^^^^^^^^^^x^^0^") << false << QByteArray("bob") << 0 << 0 << QByteArray();
    QTest::newRow("letters in other number")
        << QByteArray("bob^^^^^^^^^^^1^^z^") << false << QByteArray("bob") << 1 << 0 << QByteArray();
    QTest::newRow("silence as number") << QByteArray("bob^^^^^^^^^^^1^^0^^^^9^") << true << QByteArray("bob") << 1 << 9
                                       << QByteArray();
}

void TestWire::recordParse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, wellFormed);
    QFETCH(QByteArray, userName);
    QFETCH(int, loginCount);
    QFETCH(int, silenceLeft);
    QFETCH(QByteArray, gender);
    TVexaUser user;
    QCOMPARE(user.Parse(text), wellFormed);
    QCOMPARE(user.UserName, userName);
    QCOMPARE(user.LoginCount, loginCount);
    if (wellFormed) {
        QCOMPARE(user.SilenceLeft, silenceLeft);
        QCOMPARE(user.Gender, gender);
    }
}

void TestWire::comments()
{
    const QByteArray wire = TVexaUser::CommentsToWire("I like dice and cards");
    QCOMPARE(wire, QByteArray("I/r/like/r/dice/r/and/r/cards"));
    QCOMPARE(TVexaUser::CommentsForDisplay(wire), QByteArray("I like dice and cards"));
}

void TestWire::serverStats_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("eight numbers") << QByteArray("1`2`3`4`5`-6`1.5`2.25") << true;
    QTest::newRow("letters in a count") << QByteArray("1`x`3`4`5`6`1.5`2.25") << false;
    QTest::newRow("missing value") << QByteArray("1`2`3`4`5`6`1.5") << false;
    QTest::newRow("decimal comma") << QByteArray("1`2`3`4`5`-6`1,5`2,25") << true;
    QTest::newRow("comma beside a point") << QByteArray("1`2`3`4`5`-6`1,000.5`2.25") << false;
}

void TestWire::serverStats()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    TVexaServerStats stats;
    QCOMPARE(stats.Parse(text), ok);
    if (ok) {
        QCOMPARE(stats.Count1, 1);
        QCOMPARE(stats.Count6, -6);
        QCOMPARE(stats.Value1, 1.5);
        QCOMPARE(stats.Value2, 2.25);
    }
}

QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
