#pragma once

#include <QObject>

// The test classes of the settings subsystem, run one after the other by tst_settings_main.cpp.
QObject* makeTestIniFile();
QObject* makeTestColorText();
QObject* makeTestWindowLayout();
QObject* makeTestSettingsStore();
QObject* makeTestCrashSafety();

// The child process of the crash test: writes settings in a loop until it is killed.
int runSettingsWriter(const QString& folder);
