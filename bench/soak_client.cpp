// One real lobby client for the soak: the lobby's session without windows logs in to the soak's
// server as a new player, moves to the busiest room and stays there while the load tool's players
// chat, message, move, leave and come back around it, until its standard input closes. It prints its
// resident memory once its lists have filled and again at the end, with its peak and the lines it
// received; it fails when the login is refused or the connection is lost.
//   soak_client --port N [--host ADDRESS] [--name NAME] [--password PASSWORD]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include "QuietPorts.h"
#include "app/LobbySession.h"
#include "lobby/PlayerEntry.h"
#include "wire/VexaCommands.h"

using namespace marlix;

namespace {

constexpr int LoginPatienceMs = 60'000;
constexpr QByteArrayView ListsFilled = "PING|filled";
constexpr QByteArrayView RoomFilled = "PING|room";

// A field of /proc/self/status in KB ("VmRSS", "VmHWM").
long long statusKb(QByteArrayView field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field) && line.size() > field.size() && line[field.size()] == ':')
            return line.mid(field.size() + 1).trimmed().split(' ').front().toLongLong();
    }
    return -1;
}

// How many players of the online list are in each room.
std::map<QByteArray, int> playersByRoom(PlayerListModel& online)
{
    online.flush();
    std::map<QByteArray, int> players;
    for (int row = 0; row < online.rowCount(); ++row)
        ++players[online.rowAt(row).room.toByteArray()];
    return players;
}

QByteArray busiestRoom(const std::map<QByteArray, int>& players)
{
    QByteArray busiest = kMainLobbyRoom;
    int most = 0;
    for (const auto& [room, count] : players) {
        if (!room.isEmpty() && count > most) {
            busiest = room;
            most = count;
        }
    }
    return busiest;
}

struct Options
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    QString name = QStringLiteral("soakclient");
    QString password = QStringLiteral("secret1");
};

[[noreturn]] void usage(const char* problem)
{
    std::fprintf(stderr,
                 "soak_client: %s\nusage: soak_client --port N [--host ADDRESS] [--name NAME] "
                 "[--password PASSWORD]\n",
                 problem);
    std::exit(2);
}

Options parseOptions(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size())
            usage("an option without its value");
        const QString& option = arguments[i];
        const QString& value = arguments[i + 1];
        if (option == QLatin1String("--port"))
            options.port = value.toInt();
        else if (option == QLatin1String("--host"))
            options.host = value;
        else if (option == QLatin1String("--name"))
            options.name = value;
        else if (option == QLatin1String("--password"))
            options.password = value;
        else
            usage("unknown option");
    }
    if (options.port <= 0 || options.port > 65535)
        usage("no port");
    return options;
}

// The client's run: the session, its figures, and the steps from login to the end.
class SoakClient
{
public:
    explicit SoakClient(const Options& options)
        : m_options(options), m_session(LobbyConfig{options.host,
                                                    {},
                                                    options.port,
                                                    SettingsFolders{m_folder.filePath(QStringLiteral("appdata")),
                                                                    m_folder.filePath(QStringLiteral("program"))}},
                                        sessionPorts()),
          m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        m_session.connection().OnStringRead = [this](TVexaConnection*, QByteArrayView line) { received(line); };
        QObject::connect(&m_session, &LobbySession::loggedIn, [this] { m_session.connection().SendLine(ListsFilled); });
        QObject::connect(&m_session, &LobbySession::connectionLost, [this] {
            if (m_input.isEnabled())
                fail("the connection was lost");
        });
        QObject::connect(&m_input, &QSocketNotifier::activated, [this] { readInput(); });
        m_login.start();
        m_session.login().showloginbox();
        QTimer::singleShot(LoginPatienceMs, [this] {
            if (!m_clock.isValid())
                fail("no lobby within a minute");
        });
    }

private:
    SessionPorts sessionPorts()
    {
        SessionPorts ports{m_quiet, m_quiet};
        ports.runLoginBox = [this](const LoginBoxContents&) { return loginAnswer(); };
        return ports;
    }

    // The first box logs in with a new account; a box that comes back means the login was refused.
    std::optional<LoginAnswer> loginAnswer()
    {
        if (m_asked)
            fail("the login was refused");
        m_asked = true;
        LoginAnswer answer;
        answer.userId = m_options.name;
        answer.password = m_options.password;
        answer.hostAddress = m_options.host;
        answer.newAccount = true;
        answer.newAccountRecord.UserName = m_options.name.toLatin1();
        answer.newAccountRecord.Password = m_options.password.toLatin1();
        return answer;
    }

    // The server answers in order: its echo of a ping comes after everything the lines before it caused.
    void received(QByteArrayView line)
    {
        ++m_lines;
        if (line == ListsFilled) {
            const QByteArray room = busiestRoom(playersByRoom(m_session.lobby().lbnames()));
            if (room != m_session.lobby().currentRoom())
                m_session.connection().JoinSubject(room);
            m_session.connection().SendLine(RoomFilled);
        } else if (line == RoomFilled) {
            const QByteArray& room = m_session.lobby().currentRoom();
            const int inRoom = playersByRoom(m_session.lobby().lbnames())[room];
            m_startRss = statusKb("VmRSS");
            m_startLines = m_lines;
            m_clock.start();
            std::printf("  client %s in %s with %d players online, %d in the room, %lld ms after it started: RSS "
                        "%lld KB, %s\n",
                        qPrintable(m_options.name), room.constData(), m_session.lobby().lbnames().count(), inRoom,
                        static_cast<long long>(m_login.elapsed()), m_startRss, chatPanes().c_str());
            std::fflush(stdout);
        }
    }

    void readInput()
    {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) > 0)
            return;
        m_input.setEnabled(false);
        if (!m_clock.isValid())
            fail("the input closed before the lists filled");
        // The kernel updates the peak lazily: it may lag behind the last reading.
        const long long endRss = statusKb("VmRSS");
        std::printf("  client: %.1f s, %lld lines received (%.0f a second), %d players online; RSS %lld KB at the "
                    "start, %lld KB at the end, %lld KB at most; %s\n",
                    static_cast<double>(m_clock.elapsed()) / 1000, m_lines - m_startLines,
                    static_cast<double>(m_lines - m_startLines) * 1000 / static_cast<double>(m_clock.elapsed() + 1),
                    m_session.lobby().lbnames().count(), m_startRss, endRss, std::max(endRss, statusKb("VmHWM")),
                    chatPanes().c_str());
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    // The chat panes keep every line for the whole run, as the lobby's panes do: part of the memory
    // that grows is theirs.
    std::string chatPanes()
    {
        const ChatLines& room = m_session.chat().mainchat_gameroom();
        const ChatLines& lobby = m_session.chat().listbox_alerts();
        return std::to_string(room.count() + lobby.count()) + " chat lines in " +
               std::to_string((room.bytesUsed() + lobby.bytesUsed()) / 1024) + " KB";
    }

    [[noreturn]] static void fail(const char* why)
    {
        std::fprintf(stderr, "soak_client: %s\n", why);
        std::exit(1);
    }

    Options m_options;
    QTemporaryDir m_folder;
    bench::Quiet m_quiet;
    LobbySession m_session;
    QSocketNotifier m_input;
    QElapsedTimer m_login;
    QElapsedTimer m_clock;
    bool m_asked = false;
    long long m_lines = 0;
    long long m_startLines = 0;
    long long m_startRss = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(QCoreApplication::arguments());
    SoakClient client(options);
    return QCoreApplication::exec();
}
