#include "OperatorCommands.h"

#include <optional>

#include "accounts/ThreadedAccountService.h"

namespace marlix::server {

namespace {

// One job through a service of its own, waited for on this thread.
AccountAnswer runOne(const AccountDatabase& database,
                     const std::function<void(ThreadedAccountService&, AccountService::Done)>& job)
{
    CallQueue calls;
    std::optional<AccountAnswer> answer;
    ThreadedAccountService service(database, HashCost::Standard, 1, calls.poster());
    job(service, [&answer](AccountAnswer received) { answer = std::move(received); });
    calls.runUntil([&answer] { return answer.has_value(); });
    return std::move(*answer);
}

} // namespace

Poster CallQueue::poster()
{
    return [this](std::function<void()> call) {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(std::move(call));
        }
        m_posted.notify_one();
    };
}

void CallQueue::runUntil(const std::function<bool()>& finished)
{
    do {
        std::function<void()> call;
        {
            std::unique_lock lock(m_mutex);
            m_posted.wait(lock, [this] { return !m_calls.empty(); });
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
    } while (!finished());
}

AccountAnswer createAccountNow(const AccountDatabase& database, TVexaUser record, QByteArray accountClass)
{
    return runOne(database, [&](ThreadedAccountService& service, AccountService::Done done) {
        service.createWithClass(std::move(record), std::move(accountClass), std::move(done));
    });
}

AccountAnswer setAccountClassNow(const AccountDatabase& database, QByteArray name, QByteArray accountClass)
{
    return runOne(database, [&](ThreadedAccountService& service, AccountService::Done done) {
        service.setAccountClass(std::move(name), std::move(accountClass), std::move(done));
    });
}

} // namespace marlix::server
