// The chat panes under volume: the notices of a big room filling, appends to a pane that holds a
// million lines, the memory of a line, and painting a million-line pane anywhere. Each beside a
// baseline from the same run: the old text-document pane, bare appends, the lists alone.
#include <malloc.h>

#include <cstdio>
#include <vector>

#include <QApplication>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>

#include "BenchMain.h"
#include "SessionFixture.h"
#include "lobby/ChatLines.h"
#include "lobby/ui/ChatView.h"

using namespace marlix;

namespace {

constexpr int kArrivals = 50000;
constexpr int kBurst = 10000;
constexpr int kMillion = 1000000;

// What a pane had to do per line before the panes kept their own lines: one edit of a text
// document, bold up to the first ":", and the end shown.
void documentAddLine(QTextBrowser* pane, const QString& line, const QColor& colour)
{
    QTextCursor cursor = pane->textCursor();
    cursor.movePosition(QTextCursor::End);
    if (!pane->document()->isEmpty())
        cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(colour);
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    format.setFontWeight(QFont::Bold);
    cursor.insertText(line.left(colon + 1), format);
    format.setFontWeight(QFont::Normal);
    cursor.insertText(line.mid(colon + 1), format);
    pane->setTextCursor(cursor);
    pane->ensureCursorVisible();
}

// A chat line of 60 characters.
QString sixtyCharacters(int i)
{
    return QStringLiteral("player%1: ").arg(i % 5000, 4, 10, QLatin1Char('0')).leftJustified(60, QLatin1Char('x'));
}

enum class Pane
{
    None,     // the notices are off: the lists alone
    Document, // the text-document pane, one edit per line (before)
    Lines,    // the lobby's pane
};

// The session with its lists and the lobby chat pane shown offscreen.
struct ChatLobby : bench::SessionFixture
{
    explicit ChatLobby(Pane kind) : SessionFixture(true), pane(kind)
    {
        view.setLines(&session.chat().listbox_alerts());
        view.resize(500, 600);
        document.resize(500, 600);
        if (pane == Pane::Lines)
            view.show();
        if (pane == Pane::Document) {
            // Behind its tab, as the window held it: the edits alone, no layout on screen. Each
            // line the store takes goes into the document as the old pane wrote it, one by one.
            ChatLines& lines = session.chat().listbox_alerts();
            QObject::connect(&lines, &ChatLines::linesAdded, &document, [this, &lines] {
                for (qsizetype row = copied; row < lines.count(); ++row)
                    documentAddLine(&document, lines.lineText(row), lines.line(row).colour);
                copied = lines.count();
            });
        }
        if (pane == Pane::None) {
            OptionsState options;
            options.show = NoticesChoice::ShowNone;
            session.applyOptions(options);
        }
    }

    // Back in the main lobby with three players online, so that arrivals are announced at once.
    void reenter()
    {
        lobby().connectionClosed();
        lobby().lbsubjects().addRoom(lobby().lbsubjects().addCategory("Misc Games"), "[Lobby Chat]", 2);
        const QByteArray join = wire("JOINSUBJECT|Lobby Chat|amy+1+Lobby Chat+|bob+1+Lobby Chat+|cy+1+Lobby Chat+\n");
        receive(join);
        receive(join);
        settle();
        session.chat().ClearGameRoomChat1Click();
        document.clear();
        copied = 0;
        settle();
        malloc_trim(0);
    }

    Pane pane;
    ui::ChatView view;
    QTextBrowser document;
    qsizetype copied = 0;
};

QByteArray arrivals()
{
    QByteArray lines;
    for (int i = 0; i < kArrivals; ++i)
        lines += "ADDGUEST|new" + QByteArray::number(i) + "+1+Lobby Chat+\n";
    return bench::SessionFixture::wire(lines);
}

void NoticeBurst(benchmark::State& bench, Pane kind)
{
    ChatLobby lobby(kind);
    const QByteArray bytes = arrivals();
    for (auto _ : bench) {
        bench.PauseTiming();
        lobby.reenter();
        bench.ResumeTiming();
        lobby.receive(bytes);
        ChatLobby::settle();
    }
    if (kind != Pane::None && lobby.session.chat().listbox_alerts().count() != kArrivals)
        bench.SkipWithError("notices missing");
}

// A pane of the given size, shown, with its lines.
struct FilledPane
{
    explicit FilledPane(int count)
    {
        for (int i = 0; i < count; ++i)
            lines.append(sixtyCharacters(i), QColor(0, 0, 0x80));
        view.setLines(&lines);
        view.resize(500, 600);
        view.show();
        bench::SessionFixture::settle();
    }

    ChatLines lines;
    ui::ChatView view;
};

// Bursts of lines into a pane that holds `held` lines already, each burst taken in and painted.
void AppendBurst(benchmark::State& bench, int held)
{
    FilledPane pane(held);
    std::vector<QString> texts;
    for (int i = 0; i < kBurst; ++i)
        texts.push_back(sixtyCharacters(i));
    for (auto _ : bench) {
        if (held == 0) {
            bench.PauseTiming();
            pane.lines.clear();
            bench::SessionFixture::settle();
            bench.ResumeTiming();
        }
        for (const QString& text : texts)
            pane.lines.append(text, Qt::black);
        bench::SessionFixture::settle();
    }
}

// The baseline: the same texts copied into a vector, nothing shown.
void BareAppend(benchmark::State& bench)
{
    std::vector<QString> texts;
    for (int i = 0; i < kBurst; ++i)
        texts.push_back(sixtyCharacters(i));
    std::vector<QString> kept;
    for (auto _ : bench) {
        for (const QString& text : texts)
            kept.emplace_back(QStringView(text).toString());
        benchmark::DoNotOptimize(kept.data());
    }
}

FilledPane* million = nullptr;
FilledPane* small = nullptr;

// One paint of the million-line pane at a random place.
void PaintAnywhere(benchmark::State& bench)
{
    QScrollBar* bar = million->view.verticalScrollBar();
    QRandomGenerator random(42);
    for (auto _ : bench) {
        bench.PauseTiming();
        bar->setValue(random.bounded(bar->maximum() + 1));
        bench.ResumeTiming();
        million->view.viewport()->repaint();
    }
}

// The baseline: the same paint of a pane of a hundred lines.
void PaintSmall(benchmark::State& bench)
{
    for (auto _ : bench)
        small->view.viewport()->repaint();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Large blocks come straight from the system, not from the heap's arena: both count.
    const auto heapBytes = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    malloc_trim(0);
    const size_t before = heapBytes();
    million = new FilledPane(kMillion);
    const size_t after = heapBytes();
    small = new FilledPane(100);

    bench::add("NoticeBurstListsAlone", NoticeBurst, Pane::None);
    bench::add("NoticeBurstDocumentPane", NoticeBurst, Pane::Document);
    bench::add("NoticeBurst", NoticeBurst, Pane::Lines);
    bench::add("AppendToEmpty", AppendBurst, 0);
    bench::add("AppendToMillion", AppendBurst, kMillion);
    bench::add("BareAppend", BareAppend);
    bench::add("PaintAnywhere", PaintAnywhere);
    bench::add("PaintSmall", PaintSmall);
    const auto medians = bench::runBenchmarks(argc, argv);
    const auto median = [&medians](const char* name) {
        const auto found = medians.find(name);
        return found == medians.end() ? 0.0 : found->second;
    };

    std::printf("\n== %d players arrive after re-entering Lobby Chat (window time, all views updated) ==\n", kArrivals);
    std::printf("  the lobby's pane        %8.1f ms  (goal: under 250 ms)\n", median("NoticeBurst"));
    std::printf("  text-document pane      %8.1f ms  (before)\n", median("NoticeBurstDocumentPane"));
    std::printf("  lists alone, no notices %8.1f ms  (baseline)\n", median("NoticeBurstListsAlone"));
    const double empty = median("AppendToEmpty"), full = median("AppendToMillion");
    std::printf("\n== bursts of %d lines of 60 characters ==\n", kBurst);
    std::printf("  into an empty pane       %6.2f us per line\n", empty * 1e3 / kBurst);
    std::printf("  into a million-line pane %6.2f us per line  (goal: at most 5 us)\n", full * 1e3 / kBurst);
    std::printf("  ratio full / empty       %6.2f  (goal: at most 1.5)\n", empty > 0 ? full / empty : 0.0);
    std::printf("  bare copies (baseline)   %6.2f us per line\n", median("BareAppend") * 1e3 / kBurst);
    std::printf("\n== a pane of %d lines of 60 characters ==\n", kMillion);
    std::printf("  memory: %.0f bytes per line taken from the heap, %.0f counted by the store  (goal: at most 300)\n",
                double(after - before) / kMillion, double(million->lines.bytesUsed()) / kMillion);
    std::printf("  painting it anywhere     %6.2f ms  (goal: under 16 ms)\n", median("PaintAnywhere"));
    std::printf("  painting 100 lines       %6.2f ms  (baseline)\n", median("PaintSmall"));
    // Windows go before the application does.
    delete small;
    delete million;
    return 0;
}
