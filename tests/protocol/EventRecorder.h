/*
 * Installs on a TVexaConnection's event slots handlers that append one text entry to log for each
 * event, so a test can compare a whole sequence of events as a list of strings. Four factories
 * build handlers for the common slot signatures, while the custom-message and server-status slots
 * get lambdas of their own. An entry is the name followed by the arguments in parentheses,
 * separated by commas. Every handler captures this, so the recorder must stay alive while the
 * connection can raise events.
 */
#pragma once

#include <QString>
#include <QStringList>

#include "protocol/VexaConnection.h"

namespace marlix::test {

// Fills every event slot of a connection and writes each event as "Name(arguments)" into log.
class EventRecorder
{
public:
    explicit EventRecorder(TVexaConnection& c)
    {
        // The logged name is the one passed here, so the log follows the slot's spelling
        // (Deletegame, allusers) and not the protocol keyword.
        c.OnAddSubject = text("AddSubject");
        c.OnAddUser = text("AddUser");
        c.OnAddGame = text("AddGame");
        c.OnDeletegame = text("Deletegame");
        c.OnBeginSubject = notify("BeginSubject");
        c.OnChatReceived = from("ChatReceived");
        c.OnGhatReceived = from("GhatReceived");
        c.OnPmesReceived = from("PmesReceived");
        c.OnDatasendReceived = from("DatasendReceived");
        c.OnInviteReceived = from("InviteReceived");
        c.OnIPTJReceived = from("IPTJReceived");
        c.OnIGNOReceived = from("IGNOReceived");
        c.OnJOINReceived = from("JOINReceived");
        c.OnConnected = notify("Connected");
        c.OnCustomMessage = [this](TVexaConnection*, QByteArrayView type, QByteArrayView message) {
            log << QStringLiteral("CustomMessage(%1,%2)").arg(str(type), str(message));
        };
        c.OnDataReceived = from("DataReceived");
        c.OnDisconnected = notify("Disconnected");
        c.OnJoinSubject = text("JoinSubject");
        c.OnLoginFailed = text("LoginFailed");
        c.OnLoginSuccess = user("LoginSuccess");
        c.OnRemoveSubject = text("RemoveSubject");
        c.OnGRemoveUser = text("GRemoveUser");
        c.OnRenamedUser = text("RenamedUser");
        c.OnNewSuccess = text("NewSuccess");
        c.OnRemoveUser = text("RemoveUser");
        c.OnServerError = text("ServerError");
        c.Onallusers = text("allusers");
        c.Onfinished = text("finished");
        c.Oncroom = text("croom");
        c.OnLcroom = text("Lcroom");
        // Only two fields are logged. The line SERVERSTATS|7`2`3`4`5`6`1.5`2.5 is expected to log
        // ServerStatus(7,2.5).
        c.OnServerStatus = [this](TVexaConnection*, const TVexaServerStats& s) {
            log << QStringLiteral("ServerStatus(%1,%2)").arg(s.Count1).arg(s.Value2);
        };
        c.OnShout = text("Shout");
        c.OnNews = text("News");
        c.OnGames = text("Games");
        c.OnUserInfo = user("UserInfo");
    }

    QStringList log;

private:
    // Latin-1 turns each byte into one character, so any byte, CR included, shows up unchanged in
    // the log.
    static QString str(QByteArrayView bytes) { return QString::fromLatin1(bytes); }

    // Only the pointer name is captured, so it must outlive the handler; string literals do.
    TVexaConnection::TStringEvent text(const char* name)
    {
        return [this, name](TVexaConnection*, QByteArrayView t) {
            log << QStringLiteral("%1(%2)").arg(QLatin1String(name), str(t));
        };
    }
    // Logs the text and then the sender id. For example, SEND|amy|CHAT|hello|clBlack logs
    // ChatReceived(hello|clBlack,amy).
    TVexaConnection::TStringFromEvent from(const char* name)
    {
        return [this, name](TVexaConnection*, QByteArrayView t, QByteArrayView id) {
            log << QStringLiteral("%1(%2,%3)").arg(QLatin1String(name), str(t), str(id));
        };
    }
    TVexaConnection::TNotifyEvent notify(const char* name)
    {
        return [this, name](TVexaConnection*) { log << QStringLiteral("%1()").arg(QLatin1String(name)); };
    }
    // Only the user name from the record is logged.
    TVexaConnection::TUserEvent user(const char* name)
    {
        return [this, name](TVexaConnection*, const TVexaUser& u) {
            log << QStringLiteral("%1(%2)").arg(QLatin1String(name), str(u.UserName));
        };
    }
};

} // namespace marlix::test
