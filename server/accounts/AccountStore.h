#pragma once

#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QByteArrayView>

#include "wire/VexaUser.h"

namespace marlix::server {

// A storage failure; its text names the operation and the database's reason, never a value.
class AccountStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An insert found the name taken, compared without letter case: by an account another connection
// committed after this one last asked. The write rolls back to its savepoint; nothing else is lost.
class AccountNameTaken : public AccountStoreError
{
public:
    using AccountStoreError::AccountStoreError;
};

// One account as stored: the record (its Password always empty), the password's hash and the time
// its silence ends, in seconds since the epoch.
struct StoredAccount
{
    TVexaUser user;
    QByteArray passwordHash;
    qint64 silencedUntil = 0;
};

// The accounts' storage, one connection to it, for one thread at a time. Every call either does
// its work or throws AccountStoreError. Names are compared exactly, except by nameTaken().
class AccountStore
{
public:
    virtual ~AccountStore() = default;

    // One transaction around a group of writes, and a savepoint around each write in it, so that one
    // failed write rolls back alone and the group still commits.
    virtual void begin() = 0;
    virtual void commit() = 0;
    // Ends the transaction without its writes; no error, since the storage may have ended it already.
    virtual void rollback() noexcept = 0;
    virtual void savepoint() = 0;
    virtual void releaseSavepoint() = 0;
    virtual void rollbackToSavepoint() = 0;

    virtual std::optional<StoredAccount> find(QByteArrayView name) = 0;
    // Whether an account has this name, compared without letter case.
    virtual bool nameTaken(QByteArrayView name) = 0;
    // Throws AccountNameTaken when an account has the name, compared without letter case.
    virtual void insert(const StoredAccount& account) = 0;

    // Each change below is false when no account has the name.

    // The fields the owner sets, from user, for the account user.UserName: the server's fields stay.
    virtual bool updateProfile(const TVexaUser& user) = 0;
    virtual bool updatePasswordHash(QByteArrayView name, QByteArrayView passwordHash) = 0;
    // LoginCount up by one, FirstLogin set when it was 0, ServerDate now.
    virtual bool countLogin(QByteArrayView name, TDateTime now) = 0;
    // Saturates rather than wraps.
    virtual bool addMinutesPlayed(QByteArrayView name, qint32 minutes) = 0;
    virtual bool setSilencedUntil(QByteArrayView name, qint64 until) = 0;
    virtual bool setAccountClass(QByteArrayView name, QByteArrayView accountClass) = 0;
};

} // namespace marlix::server
