// The game catalogue as any server may send it: the payload is cut at each first "/r/" and nowhere else;
// a line's fields rejoin to the line with the colons that ended them; the catalogue keeps at most
// MaxLines lines however often it comes; only the known roots get rooms; a lobby version is short;
// the download menu holds each name once, made only of a name's characters, and a second copy of
// the catalogue adds nothing to it.
#include <algorithm>
#include <set>

#include "FuzzTarget.h"
#include "games/GameCatalogue.h"
#include "platform/Prompter.h"

using namespace marlix;

namespace {

struct Silent : Prompter
{
    void showMessage(const QString&) override {}
    bool askYesNo(const QString&) override { return false; }
    QString askSaveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

bool isIdentifier(const QByteArray& name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

void checkLine(const QByteArray& text)
{
    const CatalogueLine line = parseCatalogueLine(text);
    if (!text.contains(':')) {
        FUZZ_CHECK(line.tag.isEmpty() && line.category.isEmpty() && line.name.isEmpty() && line.version.isEmpty() &&
                   line.path.isEmpty());
        return;
    }
    FUZZ_CHECK(line.tag.endsWith(':') && line.tag.count(':') == 1);
    // The fields the colons after the tag ended; those after the first missing one stay empty.
    const QByteArray* const fields[] = {&line.category, &line.name, &line.version};
    const qsizetype ended = std::min<qsizetype>(3, text.count(':') - 1);
    QByteArray rejoined = line.tag;
    for (qsizetype i = 0; i < 3; ++i) {
        FUZZ_CHECK(!fields[i]->contains(':'));
        if (i < ended)
            rejoined += *fields[i] + ':';
        else
            FUZZ_CHECK(fields[i]->isEmpty());
    }
    FUZZ_CHECK(rejoined + line.path == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray payload = fuzz::bytesOf(data, size);
    const QByteArrayList lines = splitCatalogue(payload);
    FUZZ_CHECK(lines.join("/r/") == payload);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Cut at the first "/r/": none begins inside a line, nor across the end of one that a
        // "/r/" ends ("x/r" + "/r/").
        const QByteArray& line = lines[i];
        FUZZ_CHECK(!line.contains("/r/"));
        if (i + 1 < lines.size())
            FUZZ_CHECK((line + "/r/").indexOf("/r/") == line.size());
        checkLine(line);
    }

    Silent silent;
    bool unknownRoot = false;
    qsizetype longestVersion = 0;
    CataloguePorts ports{silent, QUrl(QStringLiteral("https://games.example/"))};
    ports.addRoomNode = [&unknownRoot](QByteArrayView root, QByteArrayView, int) {
        unknownRoot = unknownRoot || std::find(GameCatalogue::Roots.begin(), GameCatalogue::Roots.end(), root) ==
                                         GameCatalogue::Roots.end();
    };
    ports.lobbyVersion = [&longestVersion](QByteArrayView version) {
        longestVersion = std::max(longestVersion, version.size());
    };
    GameCatalogue catalogue(std::move(ports));
    catalogue.vexaGames(payload);
    const std::size_t items = catalogue.downloadItems().size();
    catalogue.vexaGames(payload);
    FUZZ_CHECK(catalogue.Memo1().rowCount() == std::min<qsizetype>(GameCatalogue::MaxLines, 2 * lines.size()));
    FUZZ_CHECK(!unknownRoot);
    FUZZ_CHECK(longestVersion <= 20);
    FUZZ_CHECK(catalogue.downloadItems().size() == items);
    FUZZ_CHECK(catalogue.versionPane().size() <= 4 + std::min<qsizetype>(GameCatalogue::MaxLines, 2 * lines.size()));
    std::set<QByteArray> names;
    for (const DownloadItem& item : catalogue.downloadItems()) {
        FUZZ_CHECK(isIdentifier(item.caption));
        FUZZ_CHECK(item.name == "get_" + item.caption);
        FUZZ_CHECK(item.submenu >= 0 && item.submenu < int(kDownloadSubmenus.size()));
        FUZZ_CHECK(names.insert(item.name).second);
    }
    FUZZ_CHECK(items <= 2 * std::min<std::size_t>(GameCatalogue::MaxLines, std::size_t(lines.size())));
    return 0;
}
