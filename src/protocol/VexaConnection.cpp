/*
 * Runs the client side of the lobby protocol. The socket notifications, bound once in the
 * constructor, drive socketConnected, socketRead and socketDisconnected, and socketRead feeds
 * ReceiveBytes. ReceiveBytes frames the stream into lines and hands each to ProcessCommand through
 * the keyword lookup below. ProcessCommand keeps the state the accessors show (login flag, current
 * user, room list, stats, current room) and raises one event per command. Every outgoing command
 * ends in SendLine, which queues on a writer created anew on each connect and released on
 * disconnect.
 */
#include "VexaConnection.h"

#include <array>
#include <cstring>
#include <iterator>

#include <QString>

#include "SocketThread.h"
#include "platform/ClientSocket.h"
#include "platform/Prompter.h"
#include "wire/VexaCommands.h"
#include "wire/VexaUtils.h"

namespace marlix {

namespace {

template <typename Slot, typename... Args> void raise(const Slot& slot, Args&&... args)
{
    // Calling an empty std::function would throw std::bad_function_call, so an unset event is
    // skipped instead.
    if (!slot)
        return;
    // A handler may clear or replace its own slot while it runs; the copy keeps it alive until it returns.
    const Slot handler = slot;
    handler(std::forward<Args>(args)...);
}

// Unknown stands for any keyword not in kKeywords; ProcessCommand does nothing with it.
enum class Command
{
    Unknown,
    Login,
    NewSuccess,
    Datasend,
    Send,
    Ping,
    Subjects,
    AddSubject,
    RemoveSubject,
    JoinSubject,
    AddGuest,
    AddGame,
    DeleteGame,
    RemoveGuest,
    GRemoveGuest,
    BeginSubject,
    ServerStats,
    Renamed,
    UserInfo,
    Shout,
    News,
    Games,
    Error,
    AllUsers,
    Finished,
    Croom,
    Lcroom,
    Custom,
};

struct KeywordEntry
{
    const char* text;
    std::size_t size;
    Command command;
};

// The length comes from the array itself: a view's constructor would search for the end, which
// not every build can do at compile time (sanitizers instrument the search).
template <std::size_t N> constexpr KeywordEntry entry(const char (&text)[N], Command command)
{
    // N counts the literal's terminating zero, so N - 1 is the keyword's length: a four-letter
    // keyword has N = 5.
    return {text, N - 1, command};
}

// Ordered by length, so that a lookup compares only the keywords of the length it has; keywords
// match exactly, case included.
constexpr KeywordEntry kKeywords[] = {
    entry(Keyword::News, Command::News),
    entry(Keyword::Ping, Command::Ping),
    entry(Keyword::Send, Command::Send),
    entry(Keyword::Croom, Command::Croom),
    entry(Keyword::Error, Command::Error),
    entry(Keyword::Games, Command::Games),
    entry(Keyword::Login, Command::Login),
    entry(Keyword::Shout, Command::Shout),
    entry(Keyword::Custom, Command::Custom),
    entry(Keyword::Lcroom, Command::Lcroom),
    entry(Keyword::AddGame, Command::AddGame),
    entry(Keyword::Renamed, Command::Renamed),
    entry(Keyword::AddGuest, Command::AddGuest),
    entry(Keyword::AllUsers, Command::AllUsers),
    entry(Keyword::Datasend, Command::Datasend),
    entry(Keyword::Finished, Command::Finished),
    entry(Keyword::Subjects, Command::Subjects),
    entry(Keyword::UserInfo, Command::UserInfo),
    entry(Keyword::AddSubject, Command::AddSubject),
    entry(Keyword::DeleteGame, Command::DeleteGame),
    entry(Keyword::NewSuccess, Command::NewSuccess),
    entry(Keyword::JoinSubject, Command::JoinSubject),
    entry(Keyword::RemoveGuest, Command::RemoveGuest),
    entry(Keyword::ServerStats, Command::ServerStats),
    entry(Keyword::BeginSubject, Command::BeginSubject),
    entry(Keyword::GRemoveGuest, Command::GRemoveGuest),
    entry(Keyword::RemoveSubject, Command::RemoveSubject),
};

// Runs at compile time for the static_assert below, so a keyword added out of length order fails
// the build rather than being silently missed by commandOf.
constexpr bool orderedByLength()
{
    for (std::size_t i = 1; i < std::size(kKeywords); ++i) {
        if (kKeywords[i - 1].size > kKeywords[i].size)
            return false;
    }
    return true;
}
static_assert(orderedByLength(), "the keyword lookup needs kKeywords ordered by length");

constexpr std::size_t kKeywordCount = std::size(kKeywords);
// Because of the ordering the last entry is the longest one; this sizes kFirstOfLength.
constexpr std::size_t kLongestKeyword = kKeywords[kKeywordCount - 1].size;

// The keywords of length n are kKeywords[kFirstOfLength[n]] up to kKeywords[kFirstOfLength[n + 1]].
constexpr std::array<std::size_t, kLongestKeyword + 2> kFirstOfLength = [] {
    // There are two slots past the longest length so that kFirstOfLength[n + 1] exists for n =
    // kLongestKeyword. With sizes 4, 4, 5: n = 0 to 4 give 0, n = 5 gives 2 and n = 6 gives 3. So
    // length 4 spans [0, 2) and length 5 spans [2, 3).
    std::array<std::size_t, kLongestKeyword + 2> first{};
    std::size_t i = 0;
    for (std::size_t n = 0; n < first.size(); ++n) {
        // i only moves forward, so one pass fills the table; first[n] is the index of the first
        // keyword at least n characters long.
        while (i < kKeywordCount && kKeywords[i].size < n)
            ++i;
        first[n] = i;
    }
    return first;
}();

Command commandOf(QByteArrayView keyword)
{
    const auto n = static_cast<std::size_t>(keyword.size());
    // A longer keyword could match nothing, and n + 1 would index past kFirstOfLength.
    if (n > kLongestKeyword)
        return Command::Unknown;
    // Only the entries of exactly n characters are tried, so memcmp compares n bytes that both
    // sides have.
    for (std::size_t i = kFirstOfLength[n]; i < kFirstOfLength[n + 1]; ++i) {
        const char* text = kKeywords[i].text;
        // The first letter tells most keywords of one length apart before any call.
        if (text[0] == keyword[0] && std::memcmp(keyword.data(), text, n) == 0)
            return kKeywords[i].command;
    }
    return Command::Unknown;
}

} // namespace

TVexaConnection::TVexaConnection(std::unique_ptr<ClientSocket> socket, Prompter* prompter)
    : m_socket(std::move(socket)), m_prompter(prompter)
{
    // Bound once: binding again on each activation would replace a notification that is running
    // (an OnDisconnected handler that connects again).
    m_socket->onConnect = [this] { socketConnected(); };
    m_socket->onRead = [this] { socketRead(); };
    m_socket->onDisconnect = [this] { socketDisconnected(); };
    // Whatever socketError returns is handed back to the socket: true for the four codes that have
    // their own text.
    m_socket->onError = [this](int code) { return socketError(code); };
}

// m_socket is destroyed only after this body. Clearing its slots first keeps a notification raised
// while it closes from calling into this half-destroyed object.
TVexaConnection::~TVexaConnection()
{
    m_socket->onConnect = nullptr;
    m_socket->onRead = nullptr;
    m_socket->onDisconnect = nullptr;
    m_socket->onError = nullptr;
    // A writer still held from an open connection is deleted here.
    delete m_writer;
}

void TVexaConnection::SetHost(const QByteArray& host)
{
    // Ignored while connected. SetActive(true) reads m_host only when it opens the socket, so a
    // change takes effect at the next activation.
    if (!m_active)
        m_host = host;
}

void TVexaConnection::SetPort(int port)
{
    // Like the host, the port is read only when the socket is opened.
    if (!m_active)
        m_port = port;
}

std::size_t TVexaConnection::PendingLines() const
{
    return m_writer ? m_writer->QueuedLines() : 0;
}

void TVexaConnection::SetActive(bool value)
{
    // m_active follows the socket notifications, not this call: it turns true in socketConnected
    // and false in socketDisconnected.
    if (value == m_active)
        return;
    if (value) {
        const QString host = QString::fromLatin1(m_host);
        // A host made of four dotted numbers is passed as an address; anything else is passed as a
        // host name.
        if (IsIPAddress(m_host))
            m_socket->setAddress(host);
        else
            m_socket->setHost(host);
        m_socket->setPort(m_port);
    }
    // A close asked for here marks the coming disconnect as expected, so socketDisconnected raises
    // no OnDisconnected. An open clears the mark so a later drop is reported. Either way the new
    // session starts logged out.
    m_userClosing = !value;
    m_loggedIn = false;
    if (value)
        m_socket->open();
    else
        m_socket->close();
}

bool TVexaConnection::IsIPAddress(QByteArrayView text)
{
    // Three parts cut at ".", then the rest as the fourth: a fifth part leaves a "." in the fourth.
    for (int part = 0; part < 4; ++part) {
        const QByteArrayView token = part < 3 ? GetToken(text, '.') : text;
        bool ok = false;
        (void)token.toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

void TVexaConnection::socketConnected()
{
    m_active = true;
    // Bytes left over from an earlier connection must not join the first line of this one.
    m_framer.clear();
    delete m_writer;
    // There is one writer per connection, bound to the socket; any earlier one is deleted first.
    m_writer = new TSocketThread(*m_socket);
    m_writer->Start();
    // Raised last, so a handler that sends at once finds m_active true and a writer to queue on.
    raise(OnConnected, this);
}

void TVexaConnection::socketRead()
{
    ReceiveBytes(m_socket->readAll());
}

void TVexaConnection::socketDisconnected()
{
    // The pointer is cleared so that SendLine drops lines and PendingLines reports 0 from now on.
    if (m_writer) {
        m_writer->Terminate();
        m_writer = nullptr;
    }
    m_active = false;
    // Only a drop nobody asked for is reported; after SetActive(false), m_userClosing is set.
    if (!m_userClosing)
        raise(OnDisconnected, this);
}

bool TVexaConnection::socketError(int code)
{
    // Refused or timed-out connects and reset or aborted connections get a fixed text and true.
    // Any other code is shown appended to ErrorCodeText, and false is returned.
    switch (code) {
    case SocketErrorCode::ConnectionRefused:
    case SocketErrorCode::TimedOut:
        showMessage(UnableToConnectText);
        return true;
    case SocketErrorCode::ConnectionReset:
    case SocketErrorCode::ConnectionAborted:
        showMessage(ConnectionLostText);
        return true;
    default:
        showMessage(ErrorCodeText + QByteArray::number(code));
        return false;
    }
}

void TVexaConnection::showMessage(const QByteArray& text)
{
    // Without a prompter the text is dropped.
    if (m_prompter)
        m_prompter->showMessage(QString::fromLatin1(text));
}

void TVexaConnection::ReceiveBytes(QByteArrayView bytes)
{
    m_framer.append(bytes);
    // One line buffer per call, reused from line to line; a handler that opens a modal box may run
    // this again from a nested event loop, and that call gets its own. The framer keeps the
    // positions, so after each line the loop carries on from wherever the stream stands now.
    QByteArray line;
    while (m_framer.takeLine(line)) {
        // The decrypt hook receives the line itself and may rewrite it in place, so OnStringRead
        // and the dispatch see its result.
        raise(OnDecryptString, this, line);
        raise(OnStringRead, this, QByteArrayView(line));
        QByteArrayView rest(line);
        // The keyword is the text before the first '|', and rest keeps what follows it.
        const QByteArrayView keyword = GetToken(rest, '|');
        ProcessCommand(rest, keyword);
    }
    // Checked after the loop, once every complete line is handled, so only an unterminated tail
    // can count as overlong.
    if (m_framer.overlong()) {
        // A peer that never ends its line would take all memory: drop it as a lost connection.
        m_framer.clear();
        m_socket->close();
    }
}

void TVexaConnection::ProcessCommand(QByteArrayView rest, QByteArrayView keyword)
{
    switch (commandOf(keyword)) {
    case Command::Login: {
        const QByteArrayView status = GetToken(rest, '|');
        // Only the status token decides. m_loggedIn is set even when the user record that follows
        // fails to parse; in that case no event is raised. A failure passes the text after the
        // status.
        if (status == LoginSucceeded) {
            m_loggedIn = true;
            m_currentUser.emplace();
            if (m_currentUser->Parse(rest))
                raise(OnLoginSuccess, this, *m_currentUser);
        } else {
            raise(OnLoginFailed, this, rest);
        }
        break;
    }
    case Command::NewSuccess:
        raise(OnNewSuccess, this, rest);
        break;
    case Command::Datasend:
        raise(OnDatasendReceived, this, rest, QByteArrayView());
        break;
    case Command::Send:
        processSend(rest);
        break;
    case Command::Ping:
        // Answered from here with no event raised.
        SendLine(Prefix::Ping);
        break;
    case Command::Subjects:
        // The list is replaced wholesale. Names are taken until the first empty token, so "a||b"
        // adds only a.
        m_subjects.clear();
        for (QByteArrayView name = GetToken(rest, '|'); !name.isEmpty(); name = GetToken(rest, '|')) {
            m_subjects.append(name.toByteArray());
            raise(OnAddSubject, this, name);
        }
        break;
    case Command::AddSubject:
        m_subjects.append(rest.toByteArray());
        raise(OnAddSubject, this, rest);
        break;
    case Command::RemoveSubject: {
        // Raised before the removal, so a handler still finds the name in Subjects(). Only the
        // first equal entry goes, and an unknown name changes nothing.
        raise(OnRemoveSubject, this, rest);
        m_subjects.removeFirst(rest.toByteArray());
        break;
    }
    case Command::JoinSubject: {
        const QByteArrayView room = GetToken(rest, '|');
        // Stored before the event, so CurrentSubject() already names the new room inside handlers.
        // The tokens after the room each raise OnAddUser, up to the first empty one.
        m_currentSubject = room.toByteArray();
        raise(OnJoinSubject, this, room);
        for (QByteArrayView entry = GetToken(rest, '|'); !entry.isEmpty(); entry = GetToken(rest, '|'))
            raise(OnAddUser, this, entry);
        break;
    }
    case Command::AddGuest:
        raise(OnAddUser, this, rest);
        break;
    case Command::AddGame:
        raise(OnAddGame, this, GetToken(rest, '|'));
        break;
    case Command::DeleteGame:
        raise(OnDeletegame, this, GetToken(rest, '|'));
        break;
    case Command::RemoveGuest:
        raise(OnRemoveUser, this, rest);
        break;
    case Command::GRemoveGuest:
        raise(OnGRemoveUser, this, rest);
        break;
    case Command::BeginSubject:
        raise(OnBeginSubject, this);
        break;
    case Command::ServerStats:
        // The stats are raised only when their field parses.
        if (m_serverStats.Parse(GetToken(rest, '|')))
            raise(OnServerStatus, this, m_serverStats);
        break;
    case Command::Renamed:
        raise(OnRenamedUser, this, rest);
        break;
    case Command::UserInfo: {
        TVexaUser user;
        if (!user.Parse(GetToken(rest, '|')))
            break;
        // A record for the logged-in user replaces the stored one, so CurrentUser() and a later
        // SendUserUpdate carry the new data. Records for other users are raised from a temporary.
        if (m_currentUser && user.UserName == m_currentUser->UserName) {
            m_currentUser = std::move(user);
            raise(OnUserInfo, this, *m_currentUser);
        } else {
            raise(OnUserInfo, this, user);
        }
        break;
    }
    case Command::Shout:
        raise(OnShout, this, GetToken(rest, '|'));
        break;
    case Command::News:
        raise(OnNews, this, rest);
        break;
    case Command::Games:
        raise(OnGames, this, rest);
        break;
    case Command::Error:
        raise(OnServerError, this, rest);
        break;
    case Command::AllUsers:
        raise(Onallusers, this, rest);
        break;
    case Command::Finished:
        raise(Onfinished, this, rest);
        break;
    case Command::Croom:
        raise(Oncroom, this, rest);
        break;
    case Command::Lcroom:
        raise(OnLcroom, this, rest);
        break;
    case Command::Custom: {
        const QByteArrayView type = GetToken(rest, '|');
        raise(OnCustomMessage, this, type, rest);
        break;
    }
    case Command::Unknown:
        break;
    }
}

void TVexaConnection::processSend(QByteArrayView rest)
{
    // The line carries the sender id, then the kind. The text after them goes to the chosen event,
    // with the id as its last argument.
    const QByteArrayView id = GetToken(rest, '|');
    const QByteArrayView kind = GetToken(rest, '|');
    const TStringFromEvent* slot = nullptr;
    if (kind == SendKind::Chat)
        slot = &OnChatReceived;
    else if (kind == SendKind::Ghat)
        slot = &OnGhatReceived;
    else if (kind == SendKind::Pmes)
        slot = &OnPmesReceived;
    else if (kind == SendKind::Invite)
        slot = &OnInviteReceived;
    else if (kind == SendKind::Iptj)
        slot = &OnIPTJReceived;
    else if (kind == SendKind::Igno)
        slot = &OnIGNOReceived;
    else if (kind == SendKind::Join)
        slot = &OnJOINReceived;
    else if (kind == SendKind::Data)
        slot = &OnDataReceived;
    // A kind matching none of the above raises nothing.
    if (slot)
        raise(*slot, this, rest, id);
}

void TVexaConnection::SendLine(QByteArrayView line)
{
    // Between connections there is no writer, so the line is dropped, not kept.
    if (!m_active || !m_writer)
        return;
    // A copy is needed because the encrypt hook rewrites it in place.
    QByteArray out = line.toByteArray();
    raise(OnEncryptString, this, out);
    // An LF inside the line, or a byte the scrambler turned into one, would end the frame early.
    out.removeIf([](char c) { return c == '\n'; });
    out.append('\n');
    m_writer->Queue(std::move(out));
}

void TVexaConnection::sendCommand(const char* prefix, QByteArrayView payload)
{
    // Each Send method below is this call with its own prefix.
    SendLine(joined({prefix, payload}));
}

void TVexaConnection::Login(QByteArrayView userName, QByteArrayView password)
{
    SendLine(joined({Prefix::Login, userName, LoginSeparator, password}));
}

void TVexaConnection::LoginNew(QByteArrayView userName, QByteArrayView userRecord)
{
    SendLine(joined({Prefix::LoginNew, userName, LoginSeparator, userRecord}));
}

void TVexaConnection::JoinSubject(QByteArrayView room)
{
    // Asking for the room already held sends nothing. m_currentSubject changes only on the
    // server's JoinSubject reply, so two calls before that reply both send.
    if (room == m_currentSubject)
        return;
    sendCommand(Prefix::JoinSubject, room);
}

void TVexaConnection::RequestUserInfo(QByteArrayView userName)
{
    SendLine(joined({Prefix::UserInfo, userName, "|"}));
}

void TVexaConnection::SendUserUpdate()
{
    // Before a login there is no user record, so nothing is sent.
    if (!m_currentUser)
        return;
    SendLine(joined({Prefix::UserUpdate, m_currentUser->UserName, "|", m_currentUser->Write(), "|"}));
}

void TVexaConnection::SendChat(QByteArrayView payload)
{
    sendCommand(Prefix::SendChat, payload);
}
void TVexaConnection::SendGhat(QByteArrayView payload)
{
    sendCommand(Prefix::SendGhat, payload);
}
void TVexaConnection::SendPmes(QByteArrayView payload)
{
    sendCommand(Prefix::SendPmes, payload);
}
void TVexaConnection::SendDatasend(QByteArrayView payload)
{
    sendCommand(Prefix::SendDatasend, payload);
}
void TVexaConnection::SendIPTJ(QByteArrayView payload)
{
    sendCommand(Prefix::SendIptj, payload);
}
void TVexaConnection::SendIGNO(QByteArrayView payload)
{
    sendCommand(Prefix::SendIgno, payload);
}
void TVexaConnection::SendJoin(QByteArrayView payload)
{
    sendCommand(Prefix::SendJoin, payload);
}
void TVexaConnection::SendInvite(QByteArrayView payload)
{
    sendCommand(Prefix::Invite, payload);
}
void TVexaConnection::SendAddGame(QByteArrayView payload)
{
    sendCommand(Prefix::AddGame, payload);
}
void TVexaConnection::SendAddAssisted(QByteArrayView payload)
{
    sendCommand(Prefix::AddAssisted, payload);
}
void TVexaConnection::SendDeleteGame(QByteArrayView payload)
{
    sendCommand(Prefix::DeleteGame, payload);
}
void TVexaConnection::SendPrivate(QByteArrayView payload)
{
    sendCommand(Prefix::Private, payload);
}
void TVexaConnection::SendAdmin(QByteArrayView payload)
{
    sendCommand(Prefix::Admin, payload);
}

} // namespace marlix
