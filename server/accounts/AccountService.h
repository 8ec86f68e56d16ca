#pragma once

#include <cstddef>
#include <functional>

#include <QByteArray>

#include "wire/VexaUser.h"

namespace marlix::server {

// Hands a finished job's answer back to the routing thread; the service never calls back on its own
// threads. Called from the service's threads, several at once.
using Poster = std::function<void(std::function<void()>)>;

enum class AccountOutcome
{
    Ok,
    // The request was understood and said no: a wrong password, a taken name, a field that breaks a
    // rule. message says why, in words for the player.
    Refused,
    // Storage or hashing broke; message says so without details.
    Failed,
};

struct AccountAnswer
{
    AccountOutcome outcome = AccountOutcome::Failed;
    QByteArray message;
    // The stored record when Ok. Its Password is always empty: no answer carries a password or a hash.
    TVexaUser user;
    // Seconds since the epoch until which a moderator silenced the account; 0 when never.
    qint64 silencedUntil = 0;
};

// Accounts and their profiles. Slow work (hashing, storage) runs off the routing thread; every
// answer comes back through the Poster given to the implementation.
class AccountService
{
public:
    using Done = std::function<void(AccountAnswer)>;

    virtual ~AccountService() = default;

    // A returning player's name and password must match; the answer carries the stored record. One
    // refusal text whether the name exists or not. The login is not counted yet: the caller counts
    // it once the player is still there to hear the answer, so a guess nobody waited for leaves no
    // trace in the record.
    virtual void checkPassword(QByteArray name, QByteArray password, Done done) = 0;
    // LoginCount up by one, FirstLogin set when it was 0, ServerDate now; the answer carries the
    // record so counted.
    virtual void countLogin(QByteArray name, Done done) = 0;
    // A new account from its record: names, password and fields checked, the password hashed; the
    // account's first login is counted at once (MemberSince, FirstLogin, LoginCount 1).
    virtual void create(TVexaUser record, Done done) = 0;
    // One account's stored record, for a profile request.
    virtual void find(QByteArray name, Done done) = 0;
    // The owner's edit of the profile fields; an empty Password keeps the password, another sets it.
    // Fields the server keeps (counts, dates, class, silence) are never taken from the record.
    virtual void update(TVexaUser record, Done done) = 0;
    virtual void setAccountClass(QByteArray name, QByteArray accountClass, Done done) = 0;

    // Bookkeeping the player does not wait for; a failure is logged and lost only itself.
    virtual void addMinutesPlayed(QByteArray name, qint32 minutes) = 0;
    virtual void setSilencedUntil(QByteArray name, qint64 until) = 0;

    // Jobs taken and not yet answered or written: above its limit the core turns new logins away.
    virtual std::size_t waitingJobs() const = 0;
};

} // namespace marlix::server
