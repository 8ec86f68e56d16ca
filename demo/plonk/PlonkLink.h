#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include "PlonkRules.h"

namespace plonk {

// What a player's window shows: the table as the host last told it.
struct Table
{
    std::vector<PlonkRules::Player> players;
    std::vector<bool> left;
    PlonkRules::Phase phase = PlonkRules::Phase::Waiting;
    int turn = 0;
    int pot = 0;
    int lastRoll = 0;
    int winner = -1;
    int target = PlonkRules::kTarget;
    // This program's own seat; -1 until the host has given one.
    int mySeat = -1;

    bool myTurn() const { return phase == PlonkRules::Phase::Playing && mySeat >= 0 && turn == mySeat; }
};

// Lines between the games end with a line feed; a peer whose line grows past this without one is
// cut off rather than buffered without end.
constexpr int kMaxLine = 512;

// A player's name as the table shows it: no control characters (a tab or line feed would break the
// lines), at most 20 characters, never empty.
QString tableName(const QString& name, int seat);

// One side of a game of Plonk: the host, which keeps the rules and rolls the die, or a client.
class PlonkGame : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    const Table& table() const { return m_table; }
    virtual void roll() = 0;
    virtual void hold() = 0;

signals:
    void tableChanged();
    // A line for the game's log.
    void said(const QString& line);
    void statusChanged(const QString& status);

protected:
    Table m_table;
};

class PlonkHost : public PlonkGame
{
    Q_OBJECT
public:
    // die gives each roll (1 to 6); by default a fair die.
    explicit PlonkHost(const QString& name, std::function<int()> die = {}, QObject* parent = nullptr);
    ~PlonkHost() override;
    // Listens on every interface: players on other machines join here.
    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    bool canStart() const;
    void start();
    void roll() override;
    void hold() override;

private:
    struct Guest
    {
        QTcpSocket* socket = nullptr;
        int seat = -1;
        QByteArray buffer;
    };

    void accept();
    void read(QTcpSocket* socket);
    void handle(Guest& guest, const QByteArray& line);
    void drop(QTcpSocket* socket);
    void act(int seat, bool rolling);
    void tell(const QString& line);
    void publish();
    Guest* guestOf(QTcpSocket* socket);

    QTcpServer m_server;
    PlonkRules m_rules;
    std::function<int()> m_die;
    std::vector<std::unique_ptr<Guest>> m_guests;
};

class PlonkClient : public PlonkGame
{
    Q_OBJECT
public:
    explicit PlonkClient(const QString& name, QObject* parent = nullptr);
    void connectTo(const QString& address, quint16 port);
    void roll() override;
    void hold() override;

private:
    void read();
    void handle(const QByteArray& line);
    void send(const QByteArray& line);

    QString m_name;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    // Why the host turned this player away; the end of the connection that follows keeps saying it.
    QString m_refusal;
};

} // namespace plonk
