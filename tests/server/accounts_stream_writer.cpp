// Creates accounts and then edits their profiles, several jobs at a time so that writes share
// commits, and prints "ACK <name> <city>" as soon as each is answered. The durability test kills it
// wherever it is and then looks for every acknowledged write.
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <QByteArray>

#include "accounts/OperatorCommands.h"
#include "accounts/ThreadedAccountService.h"

using namespace marlix;
using namespace marlix::server;

namespace {

constexpr int JobsAtOnce = 16;

void acknowledge(const QByteArray& name, const QByteArray& city, const AccountAnswer& answer)
{
    if (answer.outcome != AccountOutcome::Ok) {
        std::fprintf(stderr, "%s: %s\n", name.constData(), answer.message.constData());
        std::exit(1);
    }
    std::printf("ACK %s %s\n", name.constData(), city.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: accounts_stream_writer DATABASE-URL NAME-PREFIX\n");
        return 2;
    }
    const QByteArray prefix = argv[2];
    CallQueue calls;
    ThreadedAccountService service(AccountDatabase::fromUrl(argv[1]), HashCost::LoadTest, 2, calls.poster());

    int next = 0;
    std::function<void()> startAccount = [&] {
        TVexaUser record;
        record.UserName = prefix + QByteArray::number(next++);
        record.Password = "secret1";
        record.City = "created";
        service.create(record, [&, record](const AccountAnswer& created) mutable {
            acknowledge(record.UserName, record.City, created);
            record.Password.clear();
            record.City = "edited";
            service.update(record, [&, name = record.UserName](const AccountAnswer& edited) {
                acknowledge(name, "edited", edited);
                startAccount();
            });
        });
    };
    for (int i = 0; i < JobsAtOnce; ++i)
        startAccount();
    calls.runUntil([] { return false; });
}
