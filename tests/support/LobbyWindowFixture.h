#pragma once

#include <deque>
#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <QTest>

#include "app/ui/ConnectionInfoForm.h"
#include "app/ui/lobbyform.h"
#include "lobby/ChatLines.h"
#include "lobby/ui/ChatView.h"
#include "platform/IniFile.h"
#include "settings/SettingsStore.h"
#include "support/LoopbackLobbyServer.h"
#include "support/ScriptedPrompter.h"

namespace marlix::test {

using SavedValues = QList<QPair<QByteArray, int>>;

// What the user does with one login box, and what the box showed when it opened.
struct LoginStep
{
    LoginStep(QString id, QString pw, bool saveIt = false)
        : userId(std::move(id)), password(std::move(pw)), save(saveIt)
    {}

    QString userId;
    QString password;
    bool save = false;
    bool accept = true;
    bool newAccount = false;
    TVexaUser newAccountRecord;
    // When set, does with the box what the user does instead of the fields above; the box is then
    // confirmed unless accept is false.
    std::function<void(TfrmConnectionInfo& box)> use;
};

struct ShownBox
{
    QString userId;
    QString password;
    bool save = false;
    QString status; // the main window's status line while the box was open
};

// The main window against a loopback lobby, with the settings in a temporary folder, the message
// boxes scripted and the login box filled from a script instead of a modal loop.
class Lobby
{
public:
    // saved: "Setting" keys in the file before the window is made; port 0 is the loopback lobby's;
    // gamePorts: where it meets its game programs (0: ports the system picks, which no other test holds).
    explicit Lobby(const SavedValues& saved = {}, QString host = QStringLiteral("127.0.0.1"), quint16 port = 0,
                   GamePorts gamePorts = {})
    {
        SettingsStore store(folders());
        IniFile ini(store.getinifile());
        for (const auto& [key, value] : saved) {
            if (!ini.writeInteger("Setting", key, value))
                qFatal("The test cannot write its settings file");
        }
        LobbyConfig config;
        config.serverHost = std::move(host);
        config.otherHosts = QStringList{QStringLiteral("127.0.0.1")};
        config.serverPort = port ? port : server.port();
        config.settingsFolders = folders();
        config.gamePorts = gamePorts;
        window = std::make_unique<Tlobby>(config, &prompter, [this](TfrmConnectionInfo& box) { return run(box); });
        QObject::connect(&window->session(), &LobbySession::connectionLost, [this] { ++lostConnections; });
    }

    SettingsFolders folders() const
    {
        return {dir.filePath(QStringLiteral("appdata")), dir.filePath(QStringLiteral("program"))};
    }

    template <typename T> T* find(const char* name) const { return window->findChild<T*>(QLatin1String(name)); }
    QString status() const { return find<QLabel>("label_status")->text(); }
    QString text(const char* label) const { return find<QLabel>(label)->text(); }
    int rows(const char* view) const { return find<QAbstractItemView>(view)->model()->rowCount(); }
    // What a chat pane shows, one line per line.
    QString paneText(const char* pane) const
    {
        const ChatLines* lines = find<ui::ChatView>(pane)->lines();
        return lines->text(0, lines->characterCount());
    }
    LobbyState& state() const { return window->session().lobby(); }

    // Friends stored in the settings file, as a previous run left them.
    void saveFriends(const QByteArrayList& names)
    {
        QByteArrayList entries;
        for (const QByteArray& name : names)
            entries.append('1' + name);
        if (!SettingsStore(folders()).saveFriends(entries))
            qFatal("The test cannot write its settings file");
    }

    // A category with one room, as the catalogue builds them.
    void addRoom(QByteArrayView room, int icon)
    {
        RoomsTreeModel& tree = state().lbsubjects();
        tree.addRoom(tree.addCategory("Dice Games"), room, icon);
    }

    // Logs in as a returning player and waits for the lobby's welcome.
    bool logIn(const QByteArray& name = "bob", const QString& password = QStringLiteral("pw"))
    {
        TVexaUser user;
        user.UserName = name;
        server.respond("LOGIN|", {"LOGIN|SUCCESS|" + user.Write()});
        script.push_back({QString::fromLatin1(name), password});
        window->session().login().showloginbox();
        return QTest::qWaitFor([this] { return status() == QLatin1String("Welcome to The Lobby!"); });
    }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    LoopbackLobbyServer server;
    std::deque<LoginStep> script;
    QList<ShownBox> shown;
    int lostConnections = 0;
    // Called while a login box is open, as a window-system activation would be.
    std::function<void()> whileBoxOpen;
    std::unique_ptr<Tlobby> window;

private:
    int run(TfrmConnectionInfo& box)
    {
        shown.append({box.userId(), box.password(), box.savePassword(), status()});
        if (whileBoxOpen)
            whileBoxOpen();
        if (script.empty())
            return QDialog::Rejected;
        const LoginStep step = script.front();
        script.pop_front();
        if (step.use) {
            step.use(box);
            return step.accept ? QDialog::Accepted : QDialog::Rejected;
        }
        box.setUserId(step.userId);
        box.setPassword(step.password);
        box.setSavePassword(step.save);
        box.newAccount = step.newAccount;
        box.newAccountRecord = step.newAccountRecord;
        return step.accept ? QDialog::Accepted : QDialog::Rejected;
    }
};

} // namespace marlix::test
