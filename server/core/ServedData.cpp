#include "ServedData.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "wire/VexaCommands.h"
#include "wire/VexaUtils.h"

namespace marlix::server {

namespace {

constexpr QByteArrayView kLineBreak = "/r/";

std::vector<QByteArrayView> textLines(QByteArrayView text)
{
    std::vector<QByteArrayView> lines;
    while (!text.isEmpty()) {
        QByteArrayView line = GetToken(text, '\n');
        if (line.endsWith('\r'))
            line.chop(1);
        lines.push_back(line);
    }
    return lines;
}

QByteArray readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return QByteArray::fromStdString(bytes.str());
}

void writeFile(const std::filesystem::path& path, QByteArrayView bytes)
{
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), bytes.size());
        if (!out.flush())
            throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path);
}

QByteArray readOrCreate(const std::filesystem::path& path, const char* fallback)
{
    if (!std::filesystem::exists(path))
        writeFile(path, fallback);
    return readFile(path);
}

// Catalogue names are identifiers: anything else would cut a player entry or a record apart.
bool isGameName(QByteArrayView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

} // namespace

QByteArray fieldText(QByteArrayView text)
{
    QByteArray safe = text.toByteArray();
    for (char& c : safe) {
        if (c == '|' || static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    return safe;
}

std::vector<QByteArray> catalogueRooms(QByteArrayView catalogue)
{
    std::vector<QByteArray> rooms{kMainLobbyRoom};
    for (QByteArrayView line : textLines(catalogue)) {
        const QByteArrayView tag = GetToken(line, ':');
        GetToken(line, ':'); // category
        const QByteArray name = GetToken(line, ':').toByteArray();
        if (!isGameName(name))
            continue;
        if (tag == "game") {
            rooms.push_back(name);
            if (name.toLower() == "quorvane")
                rooms.push_back("ADULT" + name);
        } else if (tag == "myll") {
            rooms.push_back(name + "ZUVIZIDO");
        } else if (tag == "zedll") {
            rooms.push_back(name + "ZEDLADDER");
        }
    }
    return rooms;
}

News parseNews(QByteArrayView text)
{
    std::vector<QByteArrayView> lines = textLines(text);
    News news;
    if (lines.empty())
        return news;
    news.id = fieldText(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (i > 1)
            news.body += kLineBreak;
        news.body += fieldText(lines[i]);
    }
    return news;
}

ServedData loadServedData(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const QByteArray catalogue = readOrCreate(folder / "catalogue.txt", kDefaultCatalogue);
    ServedData data;
    data.rooms = catalogueRooms(catalogue);
    for (QByteArrayView line : textLines(catalogue)) {
        if (line.isEmpty())
            continue;
        if (!data.gamesPayload.isEmpty())
            data.gamesPayload += kLineBreak;
        data.gamesPayload += fieldText(line);
    }
    data.news = parseNews(readOrCreate(folder / "news.txt", kDefaultNews));
    return data;
}

void saveNews(const std::filesystem::path& folder, const News& news)
{
    writeFile(folder / "news.txt", news.id + '\n' + QByteArray(news.body).replace(kLineBreak, "\n") + '\n');
}

} // namespace marlix::server
