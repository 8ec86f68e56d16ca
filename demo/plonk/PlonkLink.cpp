/*
 * Links the players of one game of Plonk over TCP with tab-separated text lines, each ended by a
 * line feed. PlonkHost owns the rules and the die. It accepts sockets and seats each guest on
 * HELLO. It turns ROLL and HOLD into rule calls, and after each change it sends LOG lines and a
 * full STATE line to every seated guest. PlonkClient sends HELLO, ROLL and HOLD, and rebuilds its
 * Table only from SEAT and STATE lines, so each window shows the host's last published view. Both
 * sides split input with takeLines and cut off a peer whose unfinished line outgrows kMaxLine.
 */
#include "PlonkLink.h"

#include <QRandomGenerator>

namespace plonk {

namespace {

using Phase = PlonkRules::Phase;

// Moves the complete lines of incoming into lines; false when a line runs past the limit.
bool takeLines(QByteArray& buffer, const QByteArray& incoming, std::vector<QByteArray>& lines)
{
    // Bytes after the last line feed stay in buffer for the next call: "RO" followed by "LL\nHO"
    // yields the line "ROLL" and leaves "HO".
    buffer += incoming;
    qsizetype from = 0;
    for (qsizetype end; (end = buffer.indexOf('\n', from)) >= 0; from = end + 1) {
        // Lines ahead of an overlong one have already been pushed, so the caller still gets them
        // along with the false result.
        if (end - from > kMaxLine)
            return false;
        lines.push_back(buffer.mid(from, end - from));
    }
    buffer.remove(0, from);
    // An unfinished tail longer than kMaxLine also fails, so a peer that never sends a line feed
    // cannot grow the buffer without end.
    return buffer.size() <= kMaxLine;
}

QString withoutControls(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // Drops every code below 0x20 and DEL, which includes the tab and line feed that frame the
        // protocol's lines.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            kept.append(c);
    }
    return kept;
}

bool toInt(const QByteArray& field, int low, int high, int& value)
{
    bool ok = false;
    // value is written even when the field is not a number or is out of range; callers trust it
    // only when true is returned.
    value = field.toInt(&ok);
    return ok && value >= low && value <= high;
}

} // namespace

QString tableName(const QString& name, int seat)
{
    const QString kept = withoutControls(name).trimmed().left(20);
    // A name that ends up empty falls back to a one-based label, so seat 2 becomes "Player 3".
    return kept.isEmpty() ? QStringLiteral("Player %1").arg(seat + 1) : kept;
}

PlonkHost::PlonkHost(const QString& name, std::function<int()> die, QObject* parent)
    : PlonkGame(parent), m_die(std::move(die))
{
    if (!m_die)
        m_die = [] { return static_cast<int>(QRandomGenerator::global()->bounded(1, 7)); };
    // The host always takes seat 0 and publishes at once, so its own window shows it before any
    // guest arrives.
    m_rules.addPlayer(tableName(name, 0));
    m_table.mySeat = 0;
    connect(&m_server, &QTcpServer::newConnection, this, &PlonkHost::accept);
    publish();
}

PlonkHost::~PlonkHost()
{
    // The sockets are children of this object; their departures must not reach a half-gone host.
    for (const auto& guest : m_guests)
        guest->socket->disconnect(this);
}

bool PlonkHost::listen(quint16 port)
{
    if (!m_server.listen(QHostAddress::Any, port)) {
        emit statusChanged(tr("Cannot open the game port %1: %2").arg(port).arg(m_server.errorString()));
        return false;
    }
    // serverPort reports the port actually opened, which matters when port 0 lets the system
    // choose one.
    emit statusChanged(tr("Waiting for players on port %1.").arg(m_server.serverPort()));
    return true;
}

void PlonkHost::accept()
{
    // Drains every pending connection. A new guest has seat -1 and counts for nothing until its
    // HELLO seats it; parenting the socket to the host ties its lifetime to the host.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        auto guest = std::make_unique<Guest>();
        guest->socket = socket;
        m_guests.push_back(std::move(guest));
        // The lambdas capture the raw socket and look the guest up again each time, because drop
        // may already have removed it.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

PlonkHost::Guest* PlonkHost::guestOf(QTcpSocket* socket)
{
    for (const auto& guest : m_guests) {
        if (guest->socket == socket)
            return guest.get();
    }
    return nullptr;
}

void PlonkHost::read(QTcpSocket* socket)
{
    Guest* guest = guestOf(socket);
    if (!guest)
        return;
    std::vector<QByteArray> lines;
    const bool fits = takeLines(guest->buffer, socket->readAll(), lines);
    for (const QByteArray& line : lines) {
        handle(*guest, line);
        // A handled line may have closed the guest.
        if (!guestOf(socket))
            return;
    }
    // Complete lines ahead of an overlong one were handled above before the guest is cut off.
    if (!fits)
        drop(socket);
}

void PlonkHost::handle(Guest& guest, const QByteArray& line)
{
    const QList<QByteArray> fields = line.split('\t');
    const QByteArray& word = fields.first();
    // A second HELLO from a seated guest falls through and is ignored, as is any word not listed
    // here.
    if (word == "HELLO" && guest.seat < 0) {
        QTcpSocket* socket = guest.socket;
        if (m_rules.phase() != Phase::Waiting ||
            static_cast<int>(m_rules.players().size()) >= PlonkRules::kMaxPlayers) {
            // FULL means the waiting table already has kMaxPlayers players, and BUSY means the
            // game has begun. The refusal is written before drop so that it can still go out.
            socket->write(m_rules.phase() == Phase::Waiting ? "FULL\n" : "BUSY\n");
            drop(socket);
            return;
        }
        const int count = static_cast<int>(m_rules.players().size());
        // The fallback name uses the current count, which is the seat addPlayer is about to give.
        guest.seat = m_rules.addPlayer(tableName(QString::fromUtf8(fields.value(1)), count));
        socket->write("SEAT\t" + QByteArray::number(guest.seat) + "\n");
        tell(tr("%1 sits down at the table.").arg(m_rules.players().back().name));
        publish();
    } else if ((word == "ROLL" || word == "HOLD") && guest.seat >= 0) {
        // Whether it is this guest's turn is left to the rules, which refuse out-of-turn actions.
        act(guest.seat, word == "ROLL");
    }
}

void PlonkHost::drop(QTcpSocket* socket)
{
    const auto found = std::find_if(m_guests.begin(), m_guests.end(),
                                    [socket](const std::unique_ptr<Guest>& guest) { return guest->socket == socket; });
    if (found == m_guests.end())
        return;
    const int seat = (*found)->seat;
    // Erasing first makes guestOf return null from here on, which stops read's loop and any second
    // drop for this socket.
    m_guests.erase(found);
    // Removes this host's read and drop lambdas, so the disconnected signal that follows cannot
    // call drop again.
    socket->disconnect(this);
    // What was written to it (a refusal) still goes out before the socket goes.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    // A socket that is already unconnected will not emit disconnected, so it is deleted here
    // instead.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    if (seat < 0)
        return;
    const QString name = m_rules.players()[static_cast<std::size_t>(seat)].name;
    // Read before leave, because leave can move a playing game to Over.
    const bool waiting = m_rules.phase() == Phase::Waiting;
    m_rules.leave(seat);
    // While the table waits the seat goes, and the players behind move up one.
    if (waiting) {
        // The host is seat 0, so guests hold seats 1 and up. Each guest behind the departed seat
        // is told its new number: with seats 1, 2 and 3, if 2 leaves then 3 becomes 2.
        for (const auto& guest : m_guests) {
            if (guest->seat > seat) {
                --guest->seat;
                guest->socket->write("SEAT\t" + QByteArray::number(guest->seat) + "\n");
            }
        }
    }
    tell(tr("%1 leaves the table.").arg(name));
    if (m_rules.phase() == Phase::Over && m_rules.winner() >= 0)
        tell(tr("%1 wins: nobody is left to play.")
                 .arg(m_rules.players()[static_cast<std::size_t>(m_rules.winner())].name));
    publish();
}

bool PlonkHost::canStart() const
{
    // Matches what PlonkRules::start accepts, so the window enables Start only when start would
    // succeed.
    return m_rules.phase() == Phase::Waiting && m_rules.players().size() >= 2;
}

void PlonkHost::start()
{
    if (!m_rules.start())
        return;
    tell(tr("The game begins. The first to %1 points wins.").arg(m_rules.target()));
    publish();
}

void PlonkHost::roll()
{
    // The host player is seat 0; act changes nothing when it is not that seat's turn.
    act(0, true);
}

void PlonkHost::hold()
{
    act(0, false);
}

void PlonkHost::act(int seat, bool rolling)
{
    const QString name = m_rules.players()[static_cast<std::size_t>(seat)].name;
    if (rolling) {
        // A die value is drawn even when the rules then refuse the roll, so a die given to the
        // constructor advances on refused rolls too.
        const int die = m_die();
        if (!m_rules.roll(seat, die))
            return;
        tell(die == 1 ? tr("%1 rolls a one: plonk! The pot is lost.").arg(name)
                      : tr("%1 rolls %2.").arg(name).arg(die));
        if (m_rules.phase() == Phase::Over)
            tell(tr("%1 wins with %2 points!").arg(name).arg(m_rules.players()[static_cast<std::size_t>(seat)].score));
    } else {
        // Read before hold, which empties the pot: holding a pot of 9 logs "banks 9".
        const int pot = m_rules.pot();
        if (!m_rules.hold(seat))
            return;
        tell(tr("%1 holds and banks %2.").arg(name).arg(pot));
    }
    // Refused actions return above and publish nothing.
    publish();
}

void PlonkHost::tell(const QString& line)
{
    emit said(line);
    // The local window gets the text as it is; guests get it stripped of controls so that it stays
    // one line.
    const QByteArray wire = "LOG\t" + withoutControls(line).toUtf8() + "\n";
    for (const auto& guest : m_guests) {
        if (guest->seat >= 0)
            guest->socket->write(wire);
    }
}

void PlonkHost::publish()
{
    m_table.players = m_rules.players();
    m_table.left.clear();
    for (std::size_t seat = 0; seat < m_rules.players().size(); ++seat)
        m_table.left.push_back(m_rules.hasLeft(static_cast<int>(seat)));
    m_table.phase = m_rules.phase();
    m_table.turn = m_rules.turn();
    m_table.pot = m_rules.pot();
    m_table.lastRoll = m_rules.lastRoll();
    m_table.winner = m_rules.winner();
    m_table.target = m_rules.target();
    emit tableChanged();
    // Seven fields (phase as its enum number, turn, pot, last roll, winner, target), then three
    // per player: name, score, and 1 or 0 for left. Two players make 13 fields, and tableName
    // keeps tabs out of names.
    QByteArray state = "STATE\t" + QByteArray::number(static_cast<int>(m_table.phase)) + "\t" +
                       QByteArray::number(m_table.turn) + "\t" + QByteArray::number(m_table.pot) + "\t" +
                       QByteArray::number(m_table.lastRoll) + "\t" + QByteArray::number(m_table.winner) + "\t" +
                       QByteArray::number(m_table.target);
    for (std::size_t seat = 0; seat < m_table.players.size(); ++seat) {
        state += "\t" + m_table.players[seat].name.toUtf8() + "\t" + QByteArray::number(m_table.players[seat].score) +
                 (m_table.left[seat] ? "\t1" : "\t0");
    }
    state += "\n";
    for (const auto& guest : m_guests) {
        if (guest->seat >= 0)
            guest->socket->write(state);
    }
}

PlonkClient::PlonkClient(const QString& name, QObject* parent) : PlonkGame(parent), m_name(name)
{
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        send("HELLO\t" + tableName(m_name, 0).toUtf8());
        emit statusChanged(tr("At the host's table; waiting for the game to begin."));
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, &PlonkClient::read);
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        // A refusal arrives before the host closes, so its text stays shown instead of the generic
        // ending.
        emit statusChanged(m_refusal.isEmpty() ? tr("The connection to the host has ended.") : m_refusal);
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A host closing is reported by the disconnected handler, so that error is not shown
        // twice.
        if (error != QAbstractSocket::RemoteHostClosedError)
            emit statusChanged(tr("Cannot reach the host: %1").arg(m_socket.errorString()));
    });
}

void PlonkClient::connectTo(const QString& address, quint16 port)
{
    emit statusChanged(tr("Connecting to %1 on port %2...").arg(address).arg(port));
    m_socket.connectToHost(address, port);
}

void PlonkClient::roll()
{
    // Checked against the last STATE only; the host checks the turn again.
    if (m_table.myTurn())
        send("ROLL");
}

void PlonkClient::hold()
{
    if (m_table.myTurn())
        send("HOLD");
}

void PlonkClient::send(const QByteArray& line)
{
    m_socket.write(line + "\n");
}

void PlonkClient::read()
{
    std::vector<QByteArray> lines;
    const bool fits = takeLines(m_buffer, m_socket.readAll(), lines);
    for (const QByteArray& line : lines)
        handle(line);
    if (!fits) {
        m_socket.abort();
        emit statusChanged(tr("The host sent something that is not Plonk; the game is left."));
    }
}

void PlonkClient::handle(const QByteArray& line)
{
    const QList<QByteArray> fields = line.split('\t');
    const QByteArray& word = fields.first();
    int value = 0;
    // A malformed SEAT, or one outside 0 to kMaxPlayers-1, is ignored.
    if (word == "SEAT" && fields.size() == 2 && toInt(fields[1], 0, PlonkRules::kMaxPlayers - 1, value)) {
        m_table.mySeat = value;
        emit tableChanged();
    } else if (word == "LOG" && fields.size() >= 2) {
        // mid(4) skips "LOG" and its tab; tabs inside the text are then removed by
        // withoutControls.
        emit said(withoutControls(QString::fromUtf8(line.mid(4))));
    } else if (word == "FULL" || word == "BUSY") {
        // Kept so that the disconnected handler repeats it.
        m_refusal = word == "FULL" ? tr("The table is full.") : tr("The game has already begun.");
        emit statusChanged(m_refusal);
    } else if (word == "STATE") {
        // A state that does not read whole is ignored: the next one replaces it anyway.
        const qsizetype players = (fields.size() - 7) / 3;
        // 13 fields give (13-7)/3 = 2 players. A remainder or more than kMaxPlayers rejects the
        // line, and the count is used only after this check.
        if (fields.size() < 7 || (fields.size() - 7) % 3 != 0 || players > PlonkRules::kMaxPlayers)
            return;
        Table table;
        // STATE carries no seat of its own, so the one from SEAT is carried over.
        table.mySeat = m_table.mySeat;
        int phase = 0;
        // 0 to 2 covers the three Phase values; winner may be -1 for none.
        if (!toInt(fields[1], 0, 2, phase) || !toInt(fields[2], 0, PlonkRules::kMaxPlayers - 1, table.turn) ||
            !toInt(fields[3], 0, 1000000, table.pot) || !toInt(fields[4], 0, 6, table.lastRoll) ||
            !toInt(fields[5], -1, PlonkRules::kMaxPlayers - 1, table.winner) ||
            !toInt(fields[6], 1, 1000000, table.target))
            return;
        table.phase = static_cast<Phase>(phase);
        for (qsizetype seat = 0; seat < players; ++seat) {
            PlonkRules::Player player;
            int left = 0;
            // Names are cleaned again, so a bad or empty name falls back as in tableName.
            player.name = tableName(QString::fromUtf8(fields[7 + seat * 3]), static_cast<int>(seat));
            if (!toInt(fields[8 + seat * 3], 0, 1000000, player.score) || !toInt(fields[9 + seat * 3], 0, 1, left))
                return;
            table.players.push_back(player);
            table.left.push_back(left == 1);
        }
        // The old table is replaced only after every field parsed, so a bad line leaves the
        // previous view in place.
        m_table = table;
        emit tableChanged();
    }
}

} // namespace plonk
