// The receive path of the lobby connection (frame, unscramble, take the keyword, dispatch to
// assigned handlers) over a realistic mixed stream and over a hostile server's churn of the subject
// list, each beside a bare pass over the same bytes that only XORs and finds the LFs: the physical
// floor of any receive path.
#include <cstdio>
#include <cstring>

#include <QCoreApplication>

#include "BenchMain.h"
#include "platform/TcpClientSocket.h"
#include "protocol/VexaConnection.h"
#include "wire/EncryptIt.h"

using namespace marlix;

namespace {

constexpr int kMixedLines = 20000;
constexpr int kJoinEntries = 1000;
constexpr int kChurnNames = 50000;
constexpr qsizetype kReadSize = 4096;

QByteArray entry(int i)
{
    static const char* const rooms[] = {"Lobby Chat", "Plonk", "Card Night", "Dice Den", "Word Weave"};
    const QByteArray room = rooms[i % 5];
    QByteArray game;
    if (i % 7 == 0)
        game = "host" + QByteArray::number(i % 97) + " - " + room;
    return "player" + QByteArray::number(i) + '+' + QByteArray::number(i % 211) + '+' + room + '+' + game;
}

// ADDGUEST, SEND CHAT, REMOVEGUEST and PING in turn, with one JOINSUBJECT of 1,000 entries in the middle.
QByteArray scrambledStream(QByteArrayList& lines)
{
    QByteArray stream;
    for (QByteArray& line : lines) {
        EncryptIt(line);
        stream += line;
        stream += '\n';
    }
    return stream;
}

QByteArray mixedStream()
{
    QByteArrayList lines;
    for (int i = 0; i < kMixedLines; ++i) {
        switch (i % 4) {
        case 0:
            lines << "ADDGUEST|" + entry(i);
            break;
        case 1:
            lines << "SEND|player" + QByteArray::number(i) + "|CHAT|anyone up for a quick round of dice? gg|clBlack";
            break;
        case 2:
            lines << "REMOVEGUEST|player" + QByteArray::number(i - 2);
            break;
        default:
            lines << "PING|";
            break;
        }
        if (i == kMixedLines / 2) {
            QByteArray join = "JOINSUBJECT|Plonk";
            for (int e = 0; e < kJoinEntries; ++e)
                join += '|' + entry(e);
            lines << join;
        }
    }
    return scrambledStream(lines);
}

// 50,000 ADDSUBJECT of distinct names, 50,000 REMOVESUBJECT of names that are not in the list, then
// every name removed again, the last added first: the list is empty again at the end.
QByteArray subjectChurnStream()
{
    QByteArrayList lines;
    for (int i = 0; i < kChurnNames; ++i)
        lines << "ADDSUBJECT|room " + QByteArray::number(i);
    for (int i = 0; i < kChurnNames; ++i)
        lines << "REMOVESUBJECT|nowhere " + QByteArray::number(i);
    for (int i = kChurnNames - 1; i >= 0; --i)
        lines << "REMOVESUBJECT|room " + QByteArray::number(i);
    return scrambledStream(lines);
}

const QByteArray& mixed()
{
    static const QByteArray s = mixedStream();
    return s;
}

const QByteArray& subjectChurn()
{
    static const QByteArray s = subjectChurnStream();
    return s;
}

void BarePass(benchmark::State& state, const QByteArray& (*stream)())
{
    const QByteArray& wire = stream();
    QByteArray plain(wire.size(), Qt::Uninitialized);
    for (auto _ : state) {
        // The LFs are found in the wire form, as the receive path finds them, and the bytes are
        // unscrambled into a second buffer: XORing in place would leave every other pass without LFs.
        const char* in = wire.constData();
        const qsizetype n = wire.size();
        std::size_t lines = 0;
        for (const char* at = in; (at = static_cast<const char*>(std::memchr(at, '\n', in + n - at))); ++at)
            ++lines;
        char* out = plain.data();
        for (qsizetype i = 0; i < n; ++i)
            out[i] = static_cast<char>(in[i] ^ 0x10);
        benchmark::DoNotOptimize(lines);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * wire.size());
}

void ReceivePath(benchmark::State& state, const QByteArray& (*stream)())
{
    TVexaConnection vexa(std::make_unique<TcpClientSocket>(), nullptr);
    vexa.OnDecryptString = [](TVexaConnection*, QByteArray& line) { EncryptIt(line); };
    std::size_t users = 0, chats = 0, removals = 0, rooms = 0;
    vexa.OnAddUser = [&](TVexaConnection*, QByteArrayView text) { users += std::size_t(text.size()); };
    vexa.OnChatReceived = [&](TVexaConnection*, QByteArrayView text, QByteArrayView) {
        chats += std::size_t(text.size());
    };
    vexa.OnRemoveUser = [&](TVexaConnection*, QByteArrayView) { ++removals; };
    vexa.OnJoinSubject = [&](TVexaConnection*, QByteArrayView) { ++rooms; };
    const QByteArray& bytes = stream();
    for (auto _ : state) {
        for (qsizetype at = 0; at < bytes.size(); at += kReadSize)
            vexa.ReceiveBytes(QByteArrayView(bytes).sliced(at, qMin(kReadSize, bytes.size() - at)));
    }
    benchmark::DoNotOptimize(users + chats + removals + rooms);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK_CAPTURE(BarePass, mixed, &mixed)->Apply(marlix::bench::medianOfNine);
BENCHMARK_CAPTURE(ReceivePath, mixed, &mixed)->Apply(marlix::bench::medianOfNine);
BENCHMARK_CAPTURE(BarePass, subjectChurn, &subjectChurn)->Apply(marlix::bench::medianOfNine);
BENCHMARK_CAPTURE(ReceivePath, subjectChurn, &subjectChurn)->Apply(marlix::bench::medianOfNine);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::map<std::string, double> medians = marlix::bench::runBenchmarks(argc, argv);
    const double bare = medians["BarePass/mixed"];
    const double full = medians["ReceivePath/mixed"];
    if (bare > 0 && full > 0) {
        std::printf("\nstream: %lld bytes, %d mixed lines + one JOINSUBJECT of %d entries (PING answers are "
                    "dropped: not connected)\n",
                    static_cast<long long>(mixed().size()), kMixedLines, kJoinEntries);
        std::printf("median bare pass   %10.1f us\nmedian receive path %9.1f us\nratio %.2f (goal: at most 8)\n", bare,
                    full, full / bare);
    }
    const double churnBare = medians["BarePass/subjectChurn"];
    const double churn = medians["ReceivePath/subjectChurn"];
    if (churnBare > 0 && churn > 0) {
        std::printf(
            "\nsubject churn: %lld bytes, %d ADDSUBJECT, %d REMOVESUBJECT of absent names, %d of present ones\n",
            static_cast<long long>(subjectChurn().size()), kChurnNames, kChurnNames, kChurnNames);
        std::printf("median bare pass   %10.1f us\nmedian receive path %9.1f us\nratio %.2f\n", churnBare, churn,
                    churn / churnBare);
    }
    return 0;
}
