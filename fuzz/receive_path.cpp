// The client's receive path: any bytes in any chunks, every event slot assigned, handlers that feed
// the next chunk from inside an event (as a nested event loop does) and handlers that replace their
// own slot while they run. What the connection raises is compared, line by line, with a model of the
// wire rules written apart from it; the subject list, the current room and the answered PINGs too.
#include <memory>
#include <vector>

#include <QByteArrayList>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "FuzzTarget.h"
#include "platform/ClientSocket.h"
#include "protocol/VexaConnection.h"
#include "wire/EncryptIt.h"
#include "wire/VexaServerStats.h"
#include "wire/VexaUser.h"

using namespace marlix;

namespace {

// A socket that connects at once and never takes a byte: every answer stays in the writer's queue.
class StuckSocket final : public ClientSocket
{
public:
    void setAddress(const QString&) override {}
    void setHost(const QString&) override {}
    void setPort(int) override {}
    QString address() const override { return {}; }
    QString host() const override { return {}; }
    int port() const override { return 0; }
    void open() override
    {
        m_connected = true;
        onConnect();
    }
    void close() override { m_connected = false; }
    bool isConnected() const override { return m_connected; }
    QByteArray readAll() override { return {}; }
    qint64 sendBuf(const char*, qint64) override { return -1; }

private:
    bool m_connected = false;
};

QString text(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes);
}

// The field before the first "|" of rest, which keeps what follows; all of rest when it has none.
QByteArray cut(QByteArray& rest)
{
    const qsizetype bar = rest.indexOf('|');
    const QByteArray field = bar < 0 ? rest : rest.left(bar);
    rest = bar < 0 ? QByteArray() : rest.mid(bar + 1);
    return field;
}

// What the wire rules say of one line, as the events it raises; the subject list and the room as they follow.
struct Model
{
    QStringList events;
    QByteArrayList subjects;
    QByteArray currentSubject;
    bool loggedIn = false;
    int pings = 0;

    void line(QByteArray rest)
    {
        const QByteArray keyword = cut(rest);
        auto raise = [this](const char* name, const QByteArray& value) { events << name + ('(' + text(value) + ')'); };
        if (keyword == "LOGIN") {
            const QByteArray status = cut(rest);
            if (status != "SUCCESS") {
                raise("LoginFailed", rest);
                return;
            }
            loggedIn = true;
            TVexaUser user;
            if (user.Parse(rest))
                raise("LoginSuccess", user.UserName);
        } else if (keyword == "NEWSUCCESS") {
            raise("NewSuccess", rest);
        } else if (keyword == "DATASEND") {
            raise("DatasendReceived", rest + ',');
        } else if (keyword == "SEND") {
            const QByteArray id = cut(rest);
            const QByteArray kind = cut(rest);
            static const QByteArrayList kinds{"CHAT", "GHAT", "PMES", "INVITE", "IPTJ", "IGNO", "JOIN", "DATA"};
            if (kinds.contains(kind))
                raise("Send", kind + ',' + rest + ',' + id);
        } else if (keyword == "PING") {
            ++pings;
        } else if (keyword == "SUBJECTS") {
            subjects.clear();
            for (QByteArray name = cut(rest); !name.isEmpty(); name = cut(rest)) {
                subjects << name;
                raise("AddSubject", name);
            }
        } else if (keyword == "ADDSUBJECT") {
            subjects << rest;
            raise("AddSubject", rest);
        } else if (keyword == "REMOVESUBJECT") {
            raise("RemoveSubject", rest);
            subjects.removeOne(rest);
        } else if (keyword == "JOINSUBJECT") {
            currentSubject = cut(rest);
            raise("JoinSubject", currentSubject);
            for (QByteArray entry = cut(rest); !entry.isEmpty(); entry = cut(rest))
                raise("AddUser", entry);
        } else if (keyword == "ADDGUEST") {
            raise("AddUser", rest);
        } else if (keyword == "ADDGAME") {
            raise("AddGame", cut(rest));
        } else if (keyword == "DELETEGAME") {
            raise("Deletegame", cut(rest));
        } else if (keyword == "REMOVEGUEST") {
            raise("RemoveUser", rest);
        } else if (keyword == "GREMOVEGUEST") {
            raise("GRemoveUser", rest);
        } else if (keyword == "BEGINSUBJECT") {
            raise("BeginSubject", {});
        } else if (keyword == "SERVERSTATS") {
            TVexaServerStats stats;
            if (stats.Parse(cut(rest)))
                raise("ServerStatus", QByteArray::number(stats.Count1));
        } else if (keyword == "RENAMED") {
            raise("RenamedUser", rest);
        } else if (keyword == "USERINFO") {
            TVexaUser user;
            if (user.Parse(cut(rest)))
                raise("UserInfo", user.UserName);
        } else if (keyword == "SHOUT") {
            raise("Shout", cut(rest));
        } else if (keyword == "NEWS") {
            raise("News", rest);
        } else if (keyword == "GAMES") {
            raise("Games", rest);
        } else if (keyword == "ERROR") {
            raise("ServerError", rest);
        } else if (keyword == "ALLUSERS") {
            raise("allusers", rest);
        } else if (keyword == "FINISHED") {
            raise("finished", rest);
        } else if (keyword == "CROOM") {
            raise("croom", rest);
        } else if (keyword == "LCROOM") {
            raise("Lcroom", rest);
        } else if (keyword == "CUSTOM") {
            const QByteArray type = cut(rest);
            raise("CustomMessage", type + ',' + rest);
        }
    }
};

// The stream cut into reads; the first byte of the input chooses the lengths.
struct Reads
{
    std::vector<QByteArray> chunks;
    std::size_t next = 0;

    bool feedNext(TVexaConnection& vexa)
    {
        if (next == chunks.size())
            return false;
        vexa.ReceiveBytes(chunks[next++]);
        return true;
    }
};

struct Recorder
{
    QStringList events;
    QStringList lines;
    Reads* reads = nullptr;
    int nested = 0;

    void add(const char* name, QByteArrayView value) { events << name + ('(' + text(value) + ')'); }
};

// A handler that puts a fresh copy of itself in its own slot before it records: the running one is
// destroyed while it runs, and goes on using what it captured.
TVexaConnection::TStringEvent selfReplacing(Recorder* recorder, const char* name)
{
    auto padding = std::make_shared<QByteArray>(64, 'x');
    return [recorder, name, padding](TVexaConnection* sender, QByteArrayView value) {
        sender->OnShout = selfReplacing(recorder, name);
        recorder->add(name, value);
        FUZZ_CHECK(padding->size() == 64);
    };
}

void assignEverySlot(TVexaConnection& vexa, Recorder& r)
{
    auto string = [&r](const char* name) {
        return [&r, name](TVexaConnection*, QByteArrayView value) { r.add(name, value); };
    };
    auto user = [&r](const char* name) {
        return [&r, name](TVexaConnection*, const TVexaUser& u) { r.add(name, u.UserName); };
    };
    auto from = [&r](const char* kind) {
        return [&r, kind](TVexaConnection*, QByteArrayView value, QByteArrayView id) {
            r.add("Send", QByteArray(kind) + ',' + value.toByteArray() + ',' + id.toByteArray());
        };
    };
    vexa.OnDecryptString = [](TVexaConnection*, QByteArray& line) { EncryptIt(line); };
    vexa.OnStringRead = [&r](TVexaConnection*, QByteArrayView line) { r.lines << text(line); };
    vexa.OnAddSubject = string("AddSubject");
    vexa.OnAddUser = string("AddUser");
    vexa.OnAddGame = string("AddGame");
    vexa.OnDeletegame = string("Deletegame");
    vexa.OnBeginSubject = [&r](TVexaConnection* sender) {
        // Cleared and put back while it runs.
        TVexaConnection::TNotifyEvent self = sender->OnBeginSubject;
        sender->OnBeginSubject = nullptr;
        r.add("BeginSubject", {});
        sender->OnBeginSubject = std::move(self);
    };
    vexa.OnChatReceived = from("CHAT");
    vexa.OnGhatReceived = from("GHAT");
    vexa.OnPmesReceived = from("PMES");
    vexa.OnDatasendReceived = [&r](TVexaConnection*, QByteArrayView value, QByteArrayView id) {
        r.add("DatasendReceived", value.toByteArray() + ',' + id.toByteArray());
    };
    vexa.OnInviteReceived = from("INVITE");
    vexa.OnIPTJReceived = from("IPTJ");
    vexa.OnIGNOReceived = from("IGNO");
    vexa.OnJOINReceived = from("JOIN");
    vexa.OnDataReceived = from("DATA");
    vexa.OnCustomMessage = [&r](TVexaConnection*, QByteArrayView type, QByteArrayView message) {
        r.add("CustomMessage", type.toByteArray() + ',' + message.toByteArray());
    };
    vexa.OnJoinSubject = string("JoinSubject");
    vexa.OnLoginFailed = string("LoginFailed");
    vexa.OnLoginSuccess = user("LoginSuccess");
    vexa.OnRemoveSubject = string("RemoveSubject");
    vexa.OnGRemoveUser = string("GRemoveUser");
    vexa.OnRenamedUser = string("RenamedUser");
    vexa.OnNewSuccess = string("NewSuccess");
    vexa.OnRemoveUser = string("RemoveUser");
    vexa.OnServerError = string("ServerError");
    vexa.Onallusers = string("allusers");
    vexa.Onfinished = string("finished");
    vexa.Oncroom = string("croom");
    vexa.OnLcroom = string("Lcroom");
    vexa.OnServerStatus = [&r](TVexaConnection*, const TVexaServerStats& s) {
        r.add("ServerStatus", QByteArray::number(s.Count1));
    };
    vexa.OnShout = selfReplacing(&r, "Shout");
    vexa.OnNews = [&r](TVexaConnection* sender, QByteArrayView value) {
        // The text is a view into the line being handled: it must outlive the nested reads.
        const QByteArray before = value.toByteArray();
        r.add("News", value);
        if (r.nested < 8) {
            ++r.nested;
            r.reads->feedNext(*sender);
            --r.nested;
        }
        FUZZ_CHECK(value == before);
    };
    vexa.OnGames = string("Games");
    vexa.OnUserInfo = user("UserInfo");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "receive_path";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size == 0)
        return 0;

    // The plain stream, scrambled line by line as a server sends it. A byte that scrambles to an LF
    // ends a line on the wire: the expected lines are cut from the wire form.
    QByteArrayList plain = fuzz::bytesOf(data + 1, size - 1).split('\n');
    for (QByteArray& line : plain)
        EncryptIt(line);
    const QByteArray wire = plain.join('\n');

    Reads reads;
    unsigned seed = data[0];
    for (qsizetype at = 0; at < wire.size();) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype length = qMin<qsizetype>(1 + (seed >> 16) % 64, wire.size() - at);
        reads.chunks.push_back(wire.mid(at, length));
        at += length;
    }

    TVexaConnection vexa(std::make_unique<StuckSocket>(), nullptr);
    Recorder recorder;
    recorder.reads = &reads;
    assignEverySlot(vexa, recorder);
    vexa.SetActive(true);
    while (reads.feedNext(vexa)) {
    }

    Model model;
    QStringList expectedLines;
    QByteArrayList wireLines = wire.split('\n');
    wireLines.removeLast(); // the unterminated tail waits for more
    for (QByteArray& line : wireLines) {
        EncryptIt(line);
        expectedLines << text(line);
        model.line(line);
    }
    FUZZ_CHECK(recorder.lines == expectedLines);
    FUZZ_CHECK(recorder.events == model.events);
    FUZZ_CHECK(vexa.Subjects().names() == model.subjects);
    FUZZ_CHECK(vexa.Subjects().size() == model.subjects.size());
    FUZZ_CHECK(vexa.CurrentSubject() == model.currentSubject);
    FUZZ_CHECK(vexa.LoggedIn() == model.loggedIn);
    FUZZ_CHECK(vexa.PendingLines() == std::size_t(model.pings));
    return 0;
}
