/*
 * Runs the listed settings suites in one process and returns the sum of their failures as the exit
 * code; given "--settings-writer" and a path, it runs the writer helper instead.
 */
#include <memory>

#include <QCoreApplication>
#include <QTest>

#include "TestSuites.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--settings-writer") == 0)
        return runSettingsWriter(QString::fromLocal8Bit(argv[2]));
    int failures = 0;
    for (auto make :
         {makeTestIniFile, makeTestColorText, makeTestWindowLayout, makeTestSettingsStore, makeTestCrashSafety}) {
        const std::unique_ptr<QObject> suite(make());
        failures += QTest::qExec(suite.get(), argc, argv);
    }
    return failures;
}
