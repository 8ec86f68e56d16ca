#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include <QByteArray>

#include "accounts/AccountDatabase.h"
#include "accounts/AccountService.h"

namespace marlix::server {

// The routing thread of a program without an event loop: the service posts its answers here and the
// program runs them on its own thread.
class CallQueue
{
public:
    Poster poster();
    // Runs the posted calls as they arrive until finished() holds after one of them.
    void runUntil(const std::function<bool()>& finished);

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_calls;
};

// The server's operator subcommands. Each opens the accounts in the database beside running servers or
// alone, makes its one change under the rules players meet and waits for the answer.

// A new account of accountClass ("T" or "H" for a moderator), at the standard hash cost; its owner's
// first login is still to come.
AccountAnswer createAccountNow(const AccountDatabase& database, TVexaUser record, QByteArray accountClass);
AccountAnswer setAccountClassNow(const AccountDatabase& database, QByteArray name, QByteArray accountClass);

} // namespace marlix::server
