// Login and accounts: the guess budgets, new accounts, entering and leaving the lobby, the records
// players read and update.

#include "core/LobbyCoreParts.h"

namespace marlix::server {

using namespace lobby;

namespace {

// The account service's words for a wrong name or password.
constexpr char kLoginRefused[] = "Invalid user name or password.";
constexpr qint64 kSecondsPerDay = 86'400;
// Day number of 1 January 1970.
constexpr double kEpochDayNumber = 25'569;

QByteArray tooManyFailures(qint64 waitMs)
{
    // Rounds up so the message never names less time than is left: 1 001 ms gives 2 seconds, and 1
    // ms gives 1.
    const qint64 seconds = (waitMs + 999) / 1000;
    return "Too many failed logins. Please wait " + QByteArray::number(seconds) +
           (seconds == 1 ? " second" : " seconds") + " and try again.";
}

} // namespace

void LobbyCore::refuseLogin(Client& client, QByteArrayView reason)
{
    // Every refusal made through here is counted before the LOGIN|FAILED line goes out.
    ++m_counts.loginsFailed;
    send(client, wireLine({Keyword::Login, "FAILED", reason}));
}

// Nothing is charged here, since waitMs() only reads. The charge comes later in takeTurn(), so a
// gate that refuses costs the client no guess.
bool LobbyCore::loginAllowed(Client& client, const QByteArray& name)
{
    if (const qint64 wait = m_loginBudget.waitMs(name, client.block, m_ports.nowMs()); wait > 0) {
        refuseLogin(client, tooManyFailures(wait));
        return false;
    }
    if (m_ports.bus && !m_busUp) {
        refuseLogin(client, "The server is cut off from the lobby. Please try again later.");
        return false;
    }
    // The comparison is >=, so with a limit of 10, ten waiting jobs already turn logins away.
    if (m_ports.accounts.waitingJobs() >= static_cast<std::size_t>(m_limits.pendingAccountJobs)) {
        refuseLogin(client, "The server is busy. Please try again in a minute.");
        return false;
    }
    return true;
}

void LobbyCore::login(Client& client, QByteArrayView rest)
{
    const QByteArray name = GetToken(rest, '|').toByteArray();
    GetToken(rest, '|'); // the fixed field
    // A login that comes while another is running, or after login, gets no answer at all.
    if (client.state != Client::State::Connected)
        return;
    // No account has such a name: no need to hash, and the name never reaches the log.
    if (!isUserName(name)) {
        refuseLogin(client, kLoginRefused);
        return;
    }
    if (!loginAllowed(client, name))
        return;
    // The state moves to LoggingIn before the turn is taken, so a second LOGIN is ignored while
    // this one waits in a queue or is checked.
    client.state = Client::State::LoggingIn;
    client.loginName = name;
    // The password is kept on the client only until takeTurn() hands it to the account service, or
    // a refused turn clears it.
    client.loginPassword = rest.toByteArray();
    takeTurn(client);
}

// A guess is paid for as its check starts, so a client that hangs up before the answer pays too.
void LobbyCore::takeTurn(Client& client)
{
    const LoginBudget::Turn turn = m_loginBudget.guess(client.id, client.loginName, client.block, m_ports.nowMs());
    // A queued client keeps LoggingIn and its password; guessDone() later returns its id, and
    // takeTurn() runs again.
    client.waitingTurn = turn.kind == LoginBudget::Turn::Queued;
    if (client.waitingTurn)
        return;
    if (turn.kind == LoginBudget::Turn::Refused) {
        client.state = Client::State::Connected;
        client.loginPassword.clear();
        refuseLogin(client, tooManyFailures(turn.waitMs));
        return;
    }
    const ClientId id = client.id;
    // std::exchange hands over the password and leaves the client's copy empty. The callback holds
    // the id rather than a pointer, because the client may be gone by then. The name and block are
    // copied so the budget can still be settled.
    m_ports.accounts.checkPassword(client.loginName, std::exchange(client.loginPassword, {}),
                                   [this, id, name = client.loginName, block = client.block](AccountAnswer answer) {
                                       guessAnswered(id, name, block, answer);
                                   });
}

void LobbyCore::guessAnswered(ClientId id, const QByteArray& name, const QByteArray& block, const AccountAnswer& answer)
{
    Client* client = find(id);
    // heard is false if the connection is gone, or if leaveLobby() has reset a waiting login to
    // Connected.
    const bool heard = client && client->state == Client::State::LoggingIn;
    using Outcome = LoginBudget::Outcome;
    // A failure of the account service gives back the guess everywhere. A right password still
    // heard is Answered. A wrong one, or a right one nobody waits for, stays charged.
    const Outcome outcome = answer.outcome == AccountOutcome::Failed        ? Outcome::NotChecked
                            : answer.outcome == AccountOutcome::Ok && heard ? Outcome::Answered
                                                                            : Outcome::Refused;
    // The budget is settled first, even for an abandoned login, so guesses queued on the same name
    // or block are woken. Only clients still marked waiting take their turn, as leaveLobby()
    // clears that mark.
    for (const ClientId next : m_loginBudget.guessDone(name, block, outcome)) {
        if (Client* waiting = find(next); waiting && waiting->waitingTurn)
            takeTurn(*waiting);
    }
    if (!heard) {
        // Nothing of the check reaches anyone, nor the account's records: the guess told nothing.
        m_ports.log("login abandoned: " + name + " from " + block + " left before the answer");
        return;
    }
    if (answer.outcome != AccountOutcome::Ok) {
        client->state = Client::State::Connected;
        // Only a wrong password is logged; a failure of the service reaches the player with its
        // message but not the log.
        if (answer.outcome == AccountOutcome::Refused)
            m_ports.log("login refused: " + name + " from " + client->address);
        refuseLogin(*client, answer.message);
        return;
    }
    // A right password still goes through countLogin(), whose answer loginAnswered() checks again
    // against the client's state.
    m_ports.accounts.countLogin(name, [this, id](AccountAnswer counted) { loginAnswered(id, counted, false); });
}

void LobbyCore::loginNew(Client& client, QByteArrayView rest)
{
    const QByteArray name = GetToken(rest, '|').toByteArray();
    GetToken(rest, '|');
    if (client.state != Client::State::Connected)
        return;
    TVexaUser record;
    // The record must parse and carry the same name as the first field. Otherwise it is refused
    // before any limit is touched.
    if (!record.Parse(rest) || record.UserName != name) {
        refuseLogin(client, "The new account's record is not valid.");
        return;
    }
    // The login gates run before newAccount(), so a refusal there spends no account allowance.
    if (!loginAllowed(client, name))
        return;
    if (const qint64 wait = m_loginBudget.newAccount(client.block, m_ports.nowMs()); wait > 0) {
        // Rounds up to whole minutes: 60 000 ms gives 1 minute, and 60 001 ms gives 2.
        const qint64 minutes = (wait + 59'999) / 60'000;
        refuseLogin(client, "Too many new accounts were made lately. Please try again in " +
                                QByteArray::number(minutes) + (minutes == 1 ? " minute." : " minutes."));
        return;
    }
    // Making an account takes no guess turn; only the new-account allowance is spent.
    client.state = Client::State::LoggingIn;
    const ClientId id = client.id;
    m_ports.accounts.create(std::move(record), [this, id, block = client.block](AccountAnswer answer) {
        newAccountAnswered(id, block, answer);
    });
}

void LobbyCore::newAccountAnswered(ClientId id, const QByteArray& block, const AccountAnswer& answer)
{
    // A failed creation, such as a taken name, gives the block's and the server's allowance back
    // one account.
    if (answer.outcome != AccountOutcome::Ok)
        m_loginBudget.newAccountNotMade(block, m_ports.nowMs());
    else
        ++m_counts.accountsCreated;
    loginAnswered(id, answer, true);
}

void LobbyCore::loginAnswered(ClientId id, const AccountAnswer& answer, bool created)
{
    Client* client = find(id);
    // Answers that come after the client left or was reset are dropped.
    if (!client || client->state != Client::State::LoggingIn)
        return;
    if (answer.outcome != AccountOutcome::Ok) {
        client->state = Client::State::Connected;
        refuseLogin(*client, answer.message);
        return;
    }
    // An earlier session here is finished. One on another process is removed through remove(),
    // which publishes a finish to that process, and is also taken out of this lobby at once.
    if (Client* earlier = findOnline(answer.user.UserName)) {
        m_ports.log(answer.user.UserName + " logged in again from " + client->address);
        finish(*earlier, kLoggedInElsewhere);
    } else if (const auto elsewhere = m_remote.find(answer.user.UserName); elsewhere != m_remote.end()) {
        m_ports.log(answer.user.UserName + " logged in again from " + client->address + ", away from process " +
                    elsewhere->second->node);
        remove(answer.user.UserName, kLoggedInElsewhere);
        // Gone from here at once, as on one process; the other process's "left" then finds the name
        // held here and changes nothing.
        leaveLobby(*elsewhere->second);
        m_remote.erase(elsewhere);
    }
    // The creation notice goes before the login line that enterLobby() sends.
    if (created)
        send(*client, wireLine({Keyword::NewSuccess, "Your account has been created."}));
    enterLobby(*client, answer);
}

QByteArray LobbyCore::recordText(TVexaUser user, qint64 silencedUntil) const
{
    user.Password.clear();
    const qint64 left = silencedUntil - m_ports.epochSeconds();
    // Minutes are rounded up: 61 seconds left gives 2, 60 gives 1, and a silence that has passed
    // gives 0.
    user.SilenceLeft = left > 0 ? static_cast<qint32>((left + 59) / 60) : 0;
    // At 43 200 epoch seconds, this gives 25 569 + 0.5 = 25 569.5.
    user.ServerDate = kEpochDayNumber + static_cast<double>(m_ports.epochSeconds()) / kSecondsPerDay;
    return user.Write();
}

void LobbyCore::enterLobby(Client& client, const AccountAnswer& answer)
{
    const TVexaUser& user = answer.user;
    client.state = Client::State::LoggedIn;
    client.name = user.UserName;
    bool hatIsNumber = false;
    user.Hat.toInt(&hatIsNumber);
    // A hat that is not a number is shown as "1".
    client.hat = hatIsNumber ? user.Hat : QByteArray("1");
    client.accountClass = user.AccountClass;
    client.silencedUntil = answer.silencedUntil;
    client.floodDecayedMs = m_ports.nowMs();
    // Each login gets the next session number.
    client.session = ++m_lastSession;
    // enterRoom() sets client.room, which refreshEntry() reads for the entry, so it must come
    // first.
    enterRoom(client, *m_mainRoom);
    // The slot lets leaveLobby() take the player out of m_everyone without a search.
    client.everyoneSlot = m_everyone.size();
    m_everyone.push_back(&client);
    m_online[client.name] = &client;
    ++m_counts.logins;
    refreshEntry(client);
    m_ports.log("login " + client.name + (client.peer ? " from " + client.address : QByteArray(" (house)")));

    // A client with no peer is registered and announced, but is sent nothing.
    if (client.peer) {
        send(client, wireLine({Keyword::Login, LoginSucceeded, recordText(user, client.silencedUntil)}));
        send(client, m_gamesLine);
        if (!m_newsLine.isEmpty())
            send(client, m_newsLine);
        // Everybody online, so the new player's online list starts complete; built from the
        // scrambled entries kept with each player.
        QByteArray snapshot = wireLine({Keyword::JoinSubject, kMainLobbyRoom});
        // The trailing newline is dropped so entries can be appended. The reserve counts one
        // separator per player plus the final newline, and the new player's own entry is included.
        snapshot.chop(1);
        qsizetype size = snapshot.size() + 1;
        for (const Client* other : m_everyone)
            size += other->scrambledEntry.size() + 1;
        snapshot.reserve(size);
        for (const Client* other : m_everyone) {
            snapshot += kScrambledSeparator;
            snapshot += other->scrambledEntry;
        }
        snapshot += '\n';
        send(client, snapshot);
    }
    // The client itself is left out of the announcement, as its entry is already in the snapshot.
    announce(client, &client);
}

void LobbyCore::leaveLobby(Client& client)
{
    if (client.waitingTurn) {
        // Takes the queued guess out of the budget, so guessDone() will not hand this id back.
        m_loginBudget.forget(client.id, client.loginName, client.block);
        client.waitingTurn = false;
    }
    if (client.state == Client::State::LoggingIn)
        client.state = Client::State::Connected;
    if (client.state != Client::State::LoggedIn)
        return;
    // Nothing more is announced of a player on the way out.
    client.state = Client::State::Leaving;
    leaveGame(client);
    leaveRoom(client);
    // Swap removal: the last player takes the freed slot and records its new index, so the order
    // of m_everyone changes.
    m_everyone[client.everyoneSlot] = m_everyone.back();
    m_everyone[client.everyoneSlot]->everyoneSlot = client.everyoneSlot;
    m_everyone.pop_back();
    // Remote players carry a node; only local ones are in m_online and published as having left.
    const bool local = client.node.isEmpty();
    if (local) {
        m_online.erase(client.name);
        publish({kLeftEvent, m_node, client.name});
    }
    // Everyone here hears of the removal, whether the player was local or remote.
    sendToAll(wireLine({Keyword::GRemoveGuest, client.name}));
    if (local)
        m_ports.log("logout " + describe(client));
    client.state = Client::State::Connected;
}

void LobbyCore::userInfo(Client& client, QByteArrayView rest)
{
    const QByteArray name = GetToken(rest, '|').toByteArray();
    // A bad name, or a client that may not talk, gets no answer at all.
    if (!isUserName(name) || !mayTalk(client))
        return;
    const ClientId id = client.id;
    m_ports.accounts.find(name, [this, id, name](AccountAnswer answer) {
        Client* asker = find(id);
        if (!asker || asker->state != Client::State::LoggedIn)
            return;
        if (answer.outcome != AccountOutcome::Ok) {
            // The service's Refused is read as no such account.
            error(*asker, answer.outcome == AccountOutcome::Refused ? "There is no player called " + name + "."
                                                                    : answer.message);
            return;
        }
        // Another player's e-mail address and last name stay private.
        if (answer.user.UserName != asker->name) {
            answer.user.Email.clear();
            answer.user.LastName.clear();
        }
        const Client* owner = findOnline(answer.user.UserName);
        // For a player online here, the silence held in memory is used, since moderation sets it
        // there.
        const qint64 silencedUntil = owner ? owner->silencedUntil : answer.silencedUntil;
        send(*asker, wireLine({Keyword::UserInfo, recordText(answer.user, silencedUntil)}));
    });
}

void LobbyCore::userUpdate(Client& client, QByteArrayView rest)
{
    const QByteArrayView name = GetToken(rest, '|');
    const QByteArrayView text = GetToken(rest, '|');
    TVexaUser record;
    // Only the owner may update: the first field, the record's name and the client's name must all
    // match.
    if (name != client.name || !record.Parse(text) || record.UserName != client.name || !mayTalk(client))
        return;
    const ClientId id = client.id;
    m_ports.accounts.update(std::move(record), [this, id](AccountAnswer answer) {
        Client* owner = find(id);
        if (!owner || owner->state != Client::State::LoggedIn)
            return;
        if (answer.outcome != AccountOutcome::Ok) {
            error(*owner, answer.message);
            return;
        }
        send(*owner, wireLine({Keyword::UserInfo, recordText(answer.user, owner->silencedUntil)}));
        if (answer.user.Hat != owner->hat) {
            bool isNumber = false;
            answer.user.Hat.toInt(&isNumber);
            // A hat that is not a number is stored, but the shown hat and entry stay as they were.
            if (isNumber) {
                owner->hat = answer.user.Hat;
                refreshEntry(*owner);
                announce(*owner);
            }
        }
    });
}

} // namespace marlix::server
