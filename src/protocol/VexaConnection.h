#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>

#include "SubjectList.h"
#include "wire/LineFramer.h"
#include "wire/VexaServerStats.h"
#include "wire/VexaUser.h"

namespace marlix {

class ClientSocket;
class Prompter;
class TSocketThread;

// The client end of the lobby protocol. It opens and closes the connection, cuts the received
// bytes into lines, passes each through the scramble hook, dispatches it by keyword and raises one
// event per command; every send operation builds one line and queues it for the writer.
//
// Events are std::function slots; an empty slot is skipped. The texts an event carries are views
// into the line being processed: valid for the duration of the call, so a handler copies what it
// keeps.
class TVexaConnection
{
public:
    using TNotifyEvent = std::function<void(TVexaConnection* Sender)>;
    using TStringEvent = std::function<void(TVexaConnection* Sender, QByteArrayView Text)>;
    using TStringFromEvent = std::function<void(TVexaConnection* Sender, QByteArrayView Text, QByteArrayView Id)>;
    using TUserEvent = std::function<void(TVexaConnection* Sender, const TVexaUser& AUser)>;
    using TStatusEvent = std::function<void(TVexaConnection* Sender, const TVexaServerStats& ServerStats)>;
    using TCustomMessageEvent =
        std::function<void(TVexaConnection* Sender, QByteArrayView MessageType, QByteArrayView MessageText)>;
    using TEncryptEvent = std::function<void(TVexaConnection* Sender, QByteArray& sMessage)>;

    static constexpr const char* UnableToConnectText = "Unable to Connect, Please try again later!";
    static constexpr const char* ConnectionLostText = "Connection to Server has been lost.";
    static constexpr const char* ErrorCodeText = "Error Code ";

    // The prompter shows the socket error texts; it may be null where nobody watches.
    TVexaConnection(std::unique_ptr<ClientSocket> socket, Prompter* prompter);
    virtual ~TVexaConnection();
    TVexaConnection(const TVexaConnection&) = delete;
    TVexaConnection& operator=(const TVexaConnection&) = delete;

    bool Active() const { return m_active; }
    void SetActive(bool value);
    const QByteArray& Host() const { return m_host; }
    void SetHost(const QByteArray& host);
    int Port() const { return m_port; }
    void SetPort(int port);
    bool LoggedIn() const { return m_loggedIn; }

    TVexaUser* CurrentUser() { return m_currentUser ? &*m_currentUser : nullptr; }
    const SubjectList& Subjects() const { return m_subjects; }
    const TVexaServerStats& ServerStats() const { return m_serverStats; }
    const QByteArray& CurrentSubject() const { return m_currentSubject; }
    ClientSocket& Socket() { return *m_socket; }
    // The writer's queue length; 0 while not connected.
    std::size_t PendingLines() const;

    // Outgoing commands.
    void Login(QByteArrayView userName, QByteArrayView password);
    void LoginNew(QByteArrayView userName, QByteArrayView userRecord);
    void JoinSubject(QByteArrayView room);
    void RequestUserInfo(QByteArrayView userName);
    void SendUserUpdate();
    void SendChat(QByteArrayView payload);
    void SendGhat(QByteArrayView payload);
    void SendPmes(QByteArrayView payload);
    void SendDatasend(QByteArrayView payload);
    void SendIPTJ(QByteArrayView payload);
    void SendIGNO(QByteArrayView payload);
    void SendJoin(QByteArrayView payload);
    void SendInvite(QByteArrayView payload);
    void SendAddGame(QByteArrayView payload);
    void SendAddAssisted(QByteArrayView payload);
    void SendDeleteGame(QByteArrayView payload);
    void SendPrivate(QByteArrayView payload);
    void SendAdmin(QByteArrayView payload);
    // The raw send: scramble hook, one LF, the writer's queue. Dropped while not connected.
    void SendLine(QByteArrayView line);

    // The receive path: appends bytes and processes every complete line; an unterminated line
    // longer than LineFramer::MaxLineBytes ends the connection. The read notification feeds it what
    // the socket delivers; it is public so the path can be driven without a socket.
    void ReceiveBytes(QByteArrayView bytes);
    // Handles one line after its keyword was taken off; implements the incoming command catalogue.
    virtual void ProcessCommand(QByteArrayView rest, QByteArrayView keyword);

    static bool IsIPAddress(QByteArrayView text);

    TStringEvent OnAddSubject;
    TStringEvent OnAddUser;
    TStringEvent OnAddGame;
    TStringEvent OnDeletegame;
    TNotifyEvent OnBeginSubject;
    TStringFromEvent OnChatReceived;
    TStringFromEvent OnGhatReceived;
    TStringFromEvent OnPmesReceived;
    TStringFromEvent OnDatasendReceived;
    TStringFromEvent OnInviteReceived;
    TStringFromEvent OnIPTJReceived;
    TStringFromEvent OnIGNOReceived;
    TStringFromEvent OnJOINReceived;
    TNotifyEvent OnConnected;
    TCustomMessageEvent OnCustomMessage;
    TStringFromEvent OnDataReceived;
    TEncryptEvent OnDecryptString;
    TNotifyEvent OnDisconnected;
    TEncryptEvent OnEncryptString;
    TStringEvent OnJoinSubject;
    TStringEvent OnLoginFailed;
    TUserEvent OnLoginSuccess;
    TStringEvent OnRemoveSubject;
    TStringEvent OnGRemoveUser;
    TStringEvent OnRenamedUser;
    TStringEvent OnNewSuccess;
    TStringEvent OnRemoveUser;
    TStringEvent OnServerError;
    TStringEvent Onallusers;
    TStringEvent Onfinished;
    TStringEvent Oncroom;
    TStringEvent OnLcroom;
    TStatusEvent OnServerStatus;
    TStringEvent OnShout;
    TStringEvent OnNews;
    TStringEvent OnGames;
    TStringEvent OnStringRead;
    TUserEvent OnUserInfo;

private:
    void socketConnected();
    void socketRead();
    void socketDisconnected();
    bool socketError(int code);
    void processSend(QByteArrayView rest);
    void sendCommand(const char* prefix, QByteArrayView payload);
    void showMessage(const QByteArray& text);

    std::unique_ptr<ClientSocket> m_socket;
    Prompter* m_prompter;
    bool m_active = false;
    int m_port = 0;
    QByteArray m_host = "localhost";
    LineFramer m_framer;
    bool m_loggedIn = false;
    std::optional<TVexaUser> m_currentUser;
    bool m_userClosing = false;
    SubjectList m_subjects;
    TVexaServerStats m_serverStats;
    QByteArray m_currentSubject;
    TSocketThread* m_writer = nullptr;
};

} // namespace marlix
