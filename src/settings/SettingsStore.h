#pragma once

#include <vector>

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "platform/IniFile.h"
#include "settings/OptionsState.h"
#include "settings/RoomCategories.h"
#include "settings/WindowLayout.h"

namespace marlix {

// Where the settings file may lie. Tests give temporary folders.
struct SettingsFolders
{
    QString applicationData;  // the per-user application-data folder
    QString executableFolder; // where an older installation kept its settings file

    // $XDG_DATA_HOME (by default ~/.local/share) and the folder of the running program.
    static SettingsFolders system();
};

// The remembered login of the login box.
struct RememberedLogin
{
    QByteArray name;
    QByteArray password; // in clear; the file holds it scrambled
    bool save = false;
};

// Where the private message windows open.
struct PmPositions
{
    int fromLeft = 165;
    int fromTop = 171;
    int toLeft = 232;
    int toTop = 239;

    bool operator==(const PmPositions& other) const;
    bool operator!=(const PmPositions& other) const { return !(*this == other); }
};

// What is read at login.
struct LoadedSettings
{
    QByteArray assist; // as stored; every text but "false" counts as on (see assistOn)
    // Entries as the views hold them: friends as "1" + name (every friend starts offline), the
    // ignored names and favourite rooms as stored.
    QByteArrayList friends;
    QByteArrayList ignored;
    QByteArrayList favs;
    OptionsState options;
    ExpansionFlags expanded{"1", "1", "1", "1", "1", "1", "1"};
    PmPositions pmPositions;
};

bool assistOn(QByteArrayView assist);

// What the main window hands over when it closes.
struct CloseState
{
    WindowLayout layout;
    PmPositions pmPositions;
    ExpansionFlags expanded;
    QStringList downloadedFiles; // full paths of the installers downloaded in this run
};

// The settings file of one user. Each operation reads the file once and writes each key to the disk
// at once; no copy of the file is kept between operations, so two copies of the program see each
// other's changes. A write that fails reports it, and its keys are kept in memory instead: every later
// read gives them, and the next write that works saves them too. So a file that cannot be written
// costs the user nothing until the program ends.
class SettingsStore
{
public:
    explicit SettingsStore(SettingsFolders folders = SettingsFolders::system());

    // The settings file path; creates the settings folder and moves the file of an older installation
    // from the program's folder into it. Called once at start.
    QString getinifile();
    const QString& path() const { return m_path; }

    // Everything read at login, with every default.
    LoadedSettings loadinifile() const;
    WindowLayout RestoreFormPositionGlobal() const;
    // The four private message window positions alone.
    PmPositions readPmPositions() const;

    RememberedLogin readLogin() const;
    // "Name", then "Save" and "Password". A password the file cannot hold (one that would scramble
    // into a line break) is not remembered: "Save" is written "false" and "Password" empty.
    IniWriteResult saveLogin(const RememberedLogin& login);

    // Each list whole and in one step (all of it reaches the disk or none): the count key (last index)
    // in "Setting", then the entries in its own section. Friends are given as the view holds them
    // (online mark first). Keys of a longer earlier list stay in the file unread.
    IniWriteResult saveFriends(const QByteArrayList& viewEntries);
    IniWriteResult saveIgnored(const QByteArrayList& names);
    IniWriteResult saveFavs(const QByteArrayList& rooms);

    // The servers of the login box, the last one used first: "tls HOST[:PORT]" or "plain HOST[:PORT]".
    QByteArrayList readServers() const;
    IniWriteResult saveServers(const QByteArrayList& servers);
    // Server certificates the user trusted though they did not verify: "HOST:PORT FINGERPRINT".
    QByteArrayList readCertificatePins() const;
    IniWriteResult saveCertificatePins(const QByteArrayList& pins);

    // The identifier of the last news item seen; empty when none.
    QByteArray readNews() const;
    IniWriteResult saveNews(QByteArrayView newsId);
    IniWriteResult saveHosting(QByteArrayView room);
    IniWriteResult saveAssist(QByteArrayView assist);
    IniWriteResult saveSentWithEnter(bool on);
    // The Options window's done button.
    IniWriteResult saveOptions(const OptionsState& options);
    // "Reset PM Location Settings".
    IniWriteResult savePmPositions(const PmPositions& positions);

    // Closing the main window (after the caller stopped the timer and closed the connection): the
    // layout, the private message window positions, the expansion flags that are set, and then the
    // downloaded installers are deleted. Deleting happens even when a write failed.
    IniWriteResult FormClose(const CloseState& state);

private:
    // Whether a write group is saved in one step, or key by key, stopping at the first that fails.
    enum class Steps
    {
        AllAtOnce,
        InTurn
    };

    // The file with the keys kept in memory over it.
    IniFile open() const;
    IniWriteResult write(const std::vector<IniEntry>& entries, Steps steps);
    QString ruleFolder() const;
    QString rulePath() const;
    void moveOldFile() const;
    IniWriteResult saveList(const char* countKey, const char* section, const QByteArrayList& stored);
    IniWriteResult saveSetting(const char* key, QByteArrayView value);
    static std::vector<IniEntry> pmPositionEntries(const PmPositions& positions);
    static PmPositions readPmPositions(const IniFile& ini);

    SettingsFolders m_folders;
    QString m_path;
    // Keys whose writes failed since the last write that worked, the newest value of each.
    std::vector<IniEntry> m_unsaved;
};

} // namespace marlix
