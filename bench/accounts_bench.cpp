// What a login costs a worker of the account service: one password verification at the standard hash
// cost, beside the load-test cost. And what the writer pays for a burst of logins: 32 counted in one
// transaction (one synced commit) beside the same 32 committed one by one.
#include <cstdio>

#include <QTemporaryDir>

#include "BenchMain.h"
#include "accounts/PasswordHasher.h"
#include "accounts/SqliteAccountStore.h"

using namespace marlix;
using namespace marlix::server;

namespace {

constexpr int kBurst = 32;
constexpr char kPassword[] = "secret1";

void verifyAt(benchmark::State& state, HashCost cost)
{
    const PasswordHasher hasher(cost);
    const QByteArray stored = hasher.hash(kPassword).value_or(QByteArray());
    for (auto _ : state)
        benchmark::DoNotOptimize(hasher.verify(stored, kPassword));
}

void VerifyLoadTest(benchmark::State& state)
{
    verifyAt(state, HashCost::LoadTest);
}

void VerifyStandard(benchmark::State& state)
{
    verifyAt(state, HashCost::Standard);
}

struct Accounts
{
    Accounts() : store(dir.path().toStdString())
    {
        for (int i = 0; i < kBurst; ++i) {
            StoredAccount account;
            account.user.UserName = name(i);
            account.passwordHash = "x";
            store.insert(account);
        }
    }

    static QByteArray name(int i) { return "player" + QByteArray::number(i); }

    QTemporaryDir dir;
    SqliteAccountStore store;
};

void CommitsOneByOne(benchmark::State& state)
{
    Accounts accounts;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            accounts.store.begin();
            accounts.store.countLogin(Accounts::name(i), 45000);
            accounts.store.commit();
        }
    }
}

void CommitsGrouped(benchmark::State& state)
{
    Accounts accounts;
    for (auto _ : state) {
        accounts.store.begin();
        for (int i = 0; i < kBurst; ++i) {
            accounts.store.savepoint();
            accounts.store.countLogin(Accounts::name(i), 45000);
            accounts.store.releaseSavepoint();
        }
        accounts.store.commit();
    }
}

// Wall time decides the iterations: a commit waits on the disk, not on the processor.
BENCHMARK(VerifyLoadTest)->Apply(marlix::bench::medianOfNine)->UseRealTime();
BENCHMARK(VerifyStandard)->Apply(marlix::bench::medianOfNine)->UseRealTime();
BENCHMARK(CommitsOneByOne)->Apply(marlix::bench::medianOfNine)->UseRealTime();
BENCHMARK(CommitsGrouped)->Apply(marlix::bench::medianOfNine)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, double> medians = marlix::bench::runBenchmarks(argc, argv);
    const double cheap = medians["VerifyLoadTest"];
    const double standard = medians["VerifyStandard"];
    const double oneByOne = medians["CommitsOneByOne"];
    const double grouped = medians["CommitsGrouped"];
    if (cheap > 0 && standard > 0 && oneByOne > 0 && grouped > 0) {
        std::printf("\nmedian login verify, load-test cost %10.1f us   %8.0f per second and worker\n", cheap,
                    1e6 / cheap);
        std::printf("median login verify, standard cost  %10.1f us   %8.0f per second and worker   ratio %.0f\n",
                    standard, 1e6 / standard, standard / cheap);
        std::printf("median %d logins, one commit each   %10.1f us\n", kBurst, oneByOne);
        std::printf("median %d logins, one commit        %10.1f us   ratio %.2f\n", kBurst, grouped,
                    grouped / oneByOne);
    }
    return 0;
}
