#pragma once

#include <deque>
#include <functional>
#include <optional>

#include <QList>
#include <QPair>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/LobbySession.h"
#include "support/LobbyRecorder.h"
#include "support/ScriptedPrompter.h"

namespace marlix::test {

// The session without any window: the settings in a temporary folder, the message boxes scripted
// and the login box answered from a list (a box with no answer left is cancelled).
struct HeadlessSession
{
    static constexpr int DefaultTimeoutMs = 10'000;

    // site: the lobby web site games download from; gamePorts: where it meets its game programs;
    // gameStartWaitMs: how long a game may take to reach it.
    HeadlessSession(const QString& host, quint16 port, const QUrl& site = {}, GamePorts gamePorts = {},
                    int gameStartWaitMs = GameHosting::kGameStartWaitMs)
        : hostAddress(host),
          session(LobbyConfig{host, {}, port, folders(), site, MARLIX_VERSION, gamePorts, gameStartWaitMs}, ports())
    {}
    // A session as the configuration says (over TLS, say), with the fixture's settings folders.
    explicit HeadlessSession(LobbyConfig config)
        : hostAddress(config.serverHost), tls(config.tls), session(withFolders(std::move(config)), ports())
    {}

    LobbyConfig withFolders(LobbyConfig config) const
    {
        config.settingsFolders = folders();
        return config;
    }

    SessionPorts ports()
    {
        SessionPorts given{prompter, recorder};
        given.runLoginBox = [this](const LoginBoxContents& box) { return run(box); };
        given.runProfile = [this](TVexaUser& record, bool editable) { return showProfile(record, editable); };
        given.openUrl = [this](const QUrl& address) { opened.append(address); };
        given.startUpdater = [this] { return updaterStarts; };
        return given;
    }

    SettingsFolders folders() const
    {
        return {dir.filePath(QStringLiteral("appdata")), dir.filePath(QStringLiteral("program"))};
    }

    std::optional<LoginAnswer> run(const LoginBoxContents& box)
    {
        shown.append(box);
        if (answers.empty())
            return std::nullopt;
        const LoginAnswer next = answers.front();
        answers.pop_front();
        return next;
    }

    bool showProfile(TVexaUser& record, bool editable)
    {
        profiles.append({record, editable});
        return profileEdit && profileEdit(record);
    }

    // Answers the login box with the name and password (as a new account when record is given)
    // and waits for the lobby.
    bool logIn(const QByteArray& name, const QByteArray& password, std::optional<TVexaUser> record = {})
    {
        LoginAnswer given;
        given.userId = QString::fromLatin1(name);
        given.password = QString::fromLatin1(password);
        given.hostAddress = hostAddress;
        given.tls = tls;
        if (record) {
            given.newAccount = true;
            given.newAccountRecord = *record;
        }
        answers.push_back(given);
        QSignalSpy loggedIn(&session, &LobbySession::loggedIn);
        session.login().showloginbox();
        return loggedIn.wait(DefaultTimeoutMs);
    }

    QString hostAddress;
    bool tls = false;
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    LobbyRecorder recorder;
    std::deque<LoginAnswer> answers;
    QList<LoginBoxContents> shown;
    // Every profile shown, as it opened; profileEdit, when set, edits and confirms it.
    QList<QPair<TVexaUser, bool>> profiles;
    std::function<bool(TVexaUser& record)> profileEdit;
    // Every address given to the desktop to open.
    QList<QUrl> opened;
    // Whether the updater "starts" when the lobby updates itself (nothing is started).
    bool updaterStarts = true;
    LobbySession session;
};

} // namespace marlix::test
