// The name and place a download is saved under, for any address: taken as the path a catalogue
// gives (appended to the site, as a download menu item does) and as any address at all. A name it
// accepts is a plain file name: not empty, no "." or "..", no path separator, no control character;
// and the file lies directly inside the download folder.
#include <algorithm>

#include <QFileInfo>
#include <QString>
#include <QUrl>

#include "FuzzTarget.h"
#include "games/GameDownloads.h"
#include "platform/Cp1252.h"

using namespace marlix;

namespace {

void checkAddress(const QUrl& url)
{
    const QString name = downloadFileName(url);
    if (name.isEmpty())
        return;
    FUZZ_CHECK(name != QLatin1String(".") && name != QLatin1String(".."));
    FUZZ_CHECK(std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
    }));

    const QString folder = QStringLiteral("/settings/lobby");
    const QString path = downloadPath(folder, name);
    const QFileInfo saved(path);
    FUZZ_CHECK(saved.isAbsolute());
    FUZZ_CHECK(saved.absolutePath() == folder);
    FUZZ_CHECK(saved.fileName() == name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    checkAddress(QUrl(QStringLiteral("https://games.example/lobby/") + fromCp1252(bytes)));
    checkAddress(QUrl::fromEncoded(bytes));
    return 0;
}
