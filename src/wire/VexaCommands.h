#pragma once

// The words of the lobby's command catalogue. The client and a server both take them from here, so
// the two ends cannot drift apart by a letter. A line is fields cut at "|"; the first names the
// command.

namespace marlix {

// The first field of a line from the server, and of a line to it.
namespace Keyword {
inline constexpr char AddAssisted[] = "ADDASSISTED";
inline constexpr char AddGame[] = "ADDGAME";
inline constexpr char AddGuest[] = "ADDGUEST";
inline constexpr char AddSubject[] = "ADDSUBJECT";
inline constexpr char AllUsers[] = "ALLUSERS";
inline constexpr char BeginSubject[] = "BEGINSUBJECT";
inline constexpr char Croom[] = "CROOM";
inline constexpr char Custom[] = "CUSTOM";
inline constexpr char Datasend[] = "DATASEND";
inline constexpr char DeleteGame[] = "DELETEGAME";
inline constexpr char Error[] = "ERROR";
inline constexpr char Finished[] = "FINISHED";
inline constexpr char Games[] = "GAMES";
inline constexpr char HAdmin[] = "HADMIN";
inline constexpr char Invite[] = "INVITE";
inline constexpr char GRemoveGuest[] = "GREMOVEGUEST";
inline constexpr char JoinSubject[] = "JOINSUBJECT";
inline constexpr char Lcroom[] = "LCROOM";
inline constexpr char Login[] = "LOGIN";
inline constexpr char LoginNew[] = "LOGINNEW";
inline constexpr char News[] = "NEWS";
inline constexpr char NewSuccess[] = "NEWSUCCESS";
inline constexpr char Ping[] = "PING";
inline constexpr char Private[] = "PRIVATE";
inline constexpr char RemoveGuest[] = "REMOVEGUEST";
inline constexpr char RemoveSubject[] = "REMOVESUBJECT";
inline constexpr char Renamed[] = "RENAMED";
inline constexpr char Send[] = "SEND";
inline constexpr char ServerStats[] = "SERVERSTATS";
inline constexpr char Shout[] = "SHOUT";
inline constexpr char Subjects[] = "SUBJECTS";
inline constexpr char UserInfo[] = "USERINFO";
inline constexpr char UserUpdate[] = "USERUPDATE";
} // namespace Keyword

// The second field of a LOGIN line from the server when the login went through; any other text
// there is a refusal.
inline constexpr char LoginSucceeded[] = "SUCCESS";

// The third field of a SEND line from the server (after the sender): what kind of message it relays.
namespace SendKind {
inline constexpr char Chat[] = "CHAT";
inline constexpr char Data[] = "DATA";
inline constexpr char Ghat[] = "GHAT";
inline constexpr char Igno[] = "IGNO";
inline constexpr char Invite[] = "INVITE";
inline constexpr char Iptj[] = "IPTJ";
inline constexpr char Join[] = "JOIN";
inline constexpr char Pmes[] = "PMES";
} // namespace SendKind

// Lines to the server, up to where their payload starts.
namespace Prefix {
inline constexpr char AddAssisted[] = "ADDASSISTED|";
inline constexpr char AddGame[] = "ADDGAME|";
inline constexpr char Admin[] = "HADMIN|7QAR|";
inline constexpr char DeleteGame[] = "DELETEGAME|";
inline constexpr char Invite[] = "INVITE|";
inline constexpr char JoinSubject[] = "JOINSUBJECT|";
inline constexpr char Login[] = "LOGIN|";
inline constexpr char LoginNew[] = "LOGINNEW|";
inline constexpr char Ping[] = "PING|";
inline constexpr char Private[] = "PRIVATE|";
inline constexpr char SendChat[] = "SEND|CHAT|";
inline constexpr char SendDatasend[] = "SEND|DATASEND|";
inline constexpr char SendGhat[] = "SEND|GHAT|";
inline constexpr char SendIgno[] = "SEND|IGNO|";
inline constexpr char SendIptj[] = "SEND|IPTJ|";
inline constexpr char SendJoin[] = "SEND|JOIN|";
inline constexpr char SendPmes[] = "SEND|PMES|";
inline constexpr char UserInfo[] = "USERINFO|";
inline constexpr char UserUpdate[] = "USERUPDATE|";
} // namespace Prefix

// The room every player enters first: the main lobby.
inline constexpr char kMainLobbyRoom[] = "Lobby Chat";

// Between the user name and the password (LOGIN) or the user record (LOGINNEW).
inline constexpr char LoginSeparator[] = "|0121|";

} // namespace marlix
