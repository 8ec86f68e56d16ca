#include <QTest>

#include "platform/Cp1252.h"

using namespace marlix;

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void cp1252_data();
    void cp1252();
    void cp1252Unmappable();
};

void TestPlatform::cp1252_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("amy|hi") << QStringLiteral("amy|hi");
    QTest::newRow("latin-1 range") << QByteArray("caf\xE9 \xA0\xFF") << QStringLiteral("caf\u00E9 \u00A0\u00FF");
    QTest::newRow("0x80 to 0x9F are not C1 controls")
        << QByteArray("\x80\x85\x93\x94\x99\x9F") << QStringLiteral("\u20AC\u2026\u201C\u201D\u2122\u0178");
    QTest::newRow("undefined bytes survive")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << QStringLiteral("\u0081\u008D\u008F\u0090\u009D");
}

void TestPlatform::cp1252()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(fromCp1252(bytes), text);
    QCOMPARE(toCp1252(text), bytes);
}

void TestPlatform::cp1252Unmappable()
{
    // One "?" per character, also for one outside the basic plane (two UTF-16 units).
    QCOMPARE(toCp1252(QStringLiteral("a\u4E2Db\U0001F600c\u03A9")), QByteArray("a?b?c?"));
    QCOMPARE(toCp1252(QString(QChar(0xD83D))), QByteArray("?"));
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
