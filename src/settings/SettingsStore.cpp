#include "settings/SettingsStore.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "settings/SettingsKeys.h"
#include "wire/EncryptIt.h"

namespace marlix {

namespace {

const QString kFileName = QStringLiteral("marlixlobby.ini");

// A count key can say anything; no real list comes near this, and a broken file must not make the
// program build billions of empty entries.
constexpr int kMaxListEntries = 100000;

QByteArrayList readList(const IniFile& ini, const char* countKey, const char* section, QByteArrayView loadedPrefix)
{
    QByteArrayList entries;
    bool ok = false;
    const int last = ini.readString(kSettingSection, countKey).toInt(&ok, 10);
    if (!ok)
        return entries;
    for (int i = 0; i <= std::min(last, kMaxListEntries - 1); ++i)
        entries.append(loadedPrefix.toByteArray() + ini.readString(section, QByteArray::number(i)));
    return entries;
}

IniEntry settingEntry(const char* key, int value)
{
    return {kSettingSection, key, QByteArray::number(value)};
}

} // namespace

SettingsFolders SettingsFolders::system()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
            QCoreApplication::applicationDirPath()};
}

bool PmPositions::operator==(const PmPositions& other) const
{
    return fromLeft == other.fromLeft && fromTop == other.fromTop && toLeft == other.toLeft && toTop == other.toTop;
}

bool assistOn(QByteArrayView assist)
{
    return switchFromText(assist, SwitchPolarity::OnUnlessFalse);
}

SettingsStore::SettingsStore(SettingsFolders folders) : m_folders(std::move(folders)), m_path(rulePath()) {}

QString SettingsStore::ruleFolder() const
{
    return QDir::cleanPath(m_folders.applicationData + QStringLiteral("/Marlix"));
}

QString SettingsStore::rulePath() const
{
    return ruleFolder() + QLatin1Char('/') + kFileName;
}

IniFile SettingsStore::open() const
{
    IniFile ini(m_path);
    ini.assume(m_unsaved);
    return ini;
}

IniWriteResult SettingsStore::write(const std::vector<IniEntry>& entries, Steps steps)
{
    IniFile ini = open();
    const IniWriteResult result = steps == Steps::InTurn ? ini.writeInTurn(entries) : ini.writeAll(entries);
    if (result) {
        m_unsaved.clear(); // saved along with the entries
        return result;
    }
    // A value the file could never hold fails its group on any disk; keeping the rest of the group
    // would give a list whose count and entries disagree.
    if (!std::all_of(entries.begin(), entries.end(),
                     [](const IniEntry& entry) { return IniFile::canHold(entry.value); }))
        return result;
    for (const IniEntry& entry : entries) {
        const auto kept = std::find_if(m_unsaved.begin(), m_unsaved.end(), [&entry](const IniEntry& unsaved) {
            return qstricmp(unsaved.section.constData(), entry.section.constData()) == 0 &&
                   qstricmp(unsaved.key.constData(), entry.key.constData()) == 0;
        });
        if (kept == m_unsaved.end())
            m_unsaved.push_back(entry);
        else
            kept->value = entry.value;
    }
    return result;
}

QString SettingsStore::getinifile()
{
    // A folder that cannot be made or a file that cannot be moved is not reported: the first write
    // then fails and says so.
    QDir().mkpath(ruleFolder());
    m_path = rulePath();
    if (!QFileInfo::exists(m_path))
        moveOldFile();
    return m_path;
}

void SettingsStore::moveOldFile() const
{
    QFile old(QDir(m_folders.executableFolder).filePath(kFileName));
    if (!old.open(QIODevice::ReadOnly))
        return;
    // Written whole or not at all, so that a crash never leaves a part of the old settings behind
    // that the next start would take for the whole file.
    if (saveFileAtomically(m_path, old.readAll()))
        old.remove();
}

LoadedSettings SettingsStore::loadinifile() const
{
    const IniFile ini = open();
    LoadedSettings loaded;
    loaded.assist = ini.readString(kSettingSection, "Assist");
    loaded.friends = readList(ini, "Friends", kFriendsSection, "1");
    loaded.ignored = readList(ini, "Ignored", kIgnoredSection, {});
    loaded.favs = readList(ini, "Favs", kFavsSection, {});
    loaded.options = OptionsState::readFrom(ini);
    for (size_t i = 0; i < kRoomCategoryKeys.size(); ++i)
        loaded.expanded[i] = ini.readString(kExpandedSection, kRoomCategoryKeys[i], "1").left(1);
    loaded.pmPositions = readPmPositions(ini);
    return loaded;
}

PmPositions SettingsStore::readPmPositions() const
{
    return readPmPositions(open());
}

PmPositions SettingsStore::readPmPositions(const IniFile& ini)
{
    const PmPositions defaults;
    PmPositions positions;
    positions.fromLeft = ini.readInteger(kSettingSection, "Pmfromleft", defaults.fromLeft);
    positions.fromTop = ini.readInteger(kSettingSection, "Pmfromtop", defaults.fromTop);
    positions.toLeft = ini.readInteger(kSettingSection, "Pmtoleft", defaults.toLeft);
    positions.toTop = ini.readInteger(kSettingSection, "Pmtotop", defaults.toTop);
    return positions;
}

WindowLayout SettingsStore::RestoreFormPositionGlobal() const
{
    return marlix::RestoreFormPositionGlobal(open());
}

RememberedLogin SettingsStore::readLogin() const
{
    const IniFile ini = open();
    return {ini.readString(kSettingSection, "Name"), Decrypt(ini.readString(kSettingSection, "Password")),
            ini.readString(kSettingSection, "Save") == "true"};
}

IniWriteResult SettingsStore::saveLogin(const RememberedLogin& login)
{
    // The scrambled password is written as it is; the file quotes it where blanks or quotes at its ends
    // would otherwise be lost on reading.
    const QByteArray scrambled = Encrypt(login.password);
    const bool save = login.save && IniFile::canHold(scrambled);
    return write(
        {
            {kSettingSection, "Name", login.name},
            {kSettingSection, "Save", save ? "true" : "false"},
            {kSettingSection, "Password", save ? scrambled : QByteArray()},
        },
        Steps::InTurn);
}

IniWriteResult SettingsStore::saveList(const char* countKey, const char* section, const QByteArrayList& stored)
{
    // One step for the whole list: a crash half way through would leave the new count over old entries.
    std::vector<IniEntry> entries{settingEntry(countKey, static_cast<int>(stored.size()) - 1)};
    for (qsizetype i = 0; i < stored.size(); ++i)
        entries.push_back({section, QByteArray::number(i), stored[i]});
    return write(entries, Steps::AllAtOnce);
}

IniWriteResult SettingsStore::saveFriends(const QByteArrayList& viewEntries)
{
    QByteArrayList names;
    names.reserve(viewEntries.size());
    for (const QByteArray& entry : viewEntries)
        names.append(entry.mid(1)); // without the online mark
    return saveList("Friends", kFriendsSection, names);
}

IniWriteResult SettingsStore::saveIgnored(const QByteArrayList& names)
{
    return saveList("Ignored", kIgnoredSection, names);
}

IniWriteResult SettingsStore::saveFavs(const QByteArrayList& rooms)
{
    return saveList("Favs", kFavsSection, rooms);
}

QByteArrayList SettingsStore::readServers() const
{
    return readList(IniFile(m_path), "Servers", kServersSection, {});
}

IniWriteResult SettingsStore::saveServers(const QByteArrayList& servers)
{
    return saveList("Servers", kServersSection, servers);
}

QByteArrayList SettingsStore::readCertificatePins() const
{
    return readList(IniFile(m_path), "Certificates", kCertificatesSection, {});
}

IniWriteResult SettingsStore::saveCertificatePins(const QByteArrayList& pins)
{
    return saveList("Certificates", kCertificatesSection, pins);
}

IniWriteResult SettingsStore::saveSetting(const char* key, QByteArrayView value)
{
    return write({{kSettingSection, key, value.toByteArray()}}, Steps::AllAtOnce);
}

QByteArray SettingsStore::readNews() const
{
    return open().readString(kSettingSection, "News");
}

IniWriteResult SettingsStore::saveNews(QByteArrayView newsId)
{
    return saveSetting("News", newsId);
}

IniWriteResult SettingsStore::saveHosting(QByteArrayView room)
{
    return saveSetting("Hosting", room);
}

IniWriteResult SettingsStore::saveAssist(QByteArrayView assist)
{
    return saveSetting("Assist", assist);
}

IniWriteResult SettingsStore::saveSentWithEnter(bool on)
{
    return saveSetting("Sentwithenter1", on ? "true" : "false");
}

IniWriteResult SettingsStore::saveOptions(const OptionsState& options)
{
    return write(options.entries(), Steps::InTurn);
}

IniWriteResult SettingsStore::savePmPositions(const PmPositions& positions)
{
    return write(pmPositionEntries(positions), Steps::InTurn);
}

std::vector<IniEntry> SettingsStore::pmPositionEntries(const PmPositions& positions)
{
    return {settingEntry("Pmfromleft", positions.fromLeft), settingEntry("Pmfromtop", positions.fromTop),
            settingEntry("Pmtoleft", positions.toLeft), settingEntry("Pmtotop", positions.toTop)};
}

IniWriteResult SettingsStore::FormClose(const CloseState& state)
{
    const WindowLayout& layout = state.layout;
    std::vector<IniEntry> entries{
        settingEntry("Top", layout.top),
        settingEntry("Left", layout.left),
        settingEntry("Height", layout.height),
        settingEntry("Width", layout.width),
        settingEntry("panel_top", layout.panelTop),
        settingEntry("panel_leftside1", layout.panelLeftside1),
        settingEntry("panel_createtop", layout.panelCreateTop),
        settingEntry("panel_createleft", layout.panelCreateLeft),
    };
    const std::vector<IniEntry> pm = pmPositionEntries(state.pmPositions);
    entries.insert(entries.end(), pm.begin(), pm.end());
    for (size_t i = 0; i < kRoomCategoryKeys.size(); ++i) {
        if (!state.expanded[i].isEmpty())
            entries.push_back({kExpandedSection, kRoomCategoryKeys[i], state.expanded[i]});
    }
    const IniWriteResult result = write(entries, Steps::InTurn);
    // The installers are of no use once the program ends, whether or not the settings could be saved.
    for (const QString& file : state.downloadedFiles) {
        if (QFileInfo::exists(file))
            QFile::remove(file);
    }
    return result;
}

} // namespace marlix
