#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace marlix {

// What a game's installer leaves behind, keyed by the game's base name.
struct InstallRecord
{
    QByteArray installPath; // the game's program, as the installer wrote it
    QByteArray version;     // empty when none is recorded
};

// The install records live in "installs.ini" beside the settings file: one section per base name
// with the keys "InstallPath" and "Version". The installers write it; the lobby only reads it, and
// reads it afresh each time, because an installer may have run since.
class InstallRecords
{
public:
    static constexpr const char* FileName = "installs.ini";

    explicit InstallRecords(QString folder);

    const QString& path() const { return m_path; }
    InstallRecord read(QByteArrayView baseName) const;

private:
    QString m_path;
};

} // namespace marlix
