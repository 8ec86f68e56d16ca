// The INI file: any file content, then one key written. The key reads back as written and every other
// key of the file reads as before. The input's first line names the section, the key and the value
// ("section=key=value"); the rest is the file. Section and key names come from the program, never
// from a stranger: they are kept to the characters its own names use.
#include <optional>
#include <utility>
#include <vector>

#include <QByteArrayList>
#include <QFile>
#include <QTemporaryDir>

#include "FuzzTarget.h"
#include "platform/IniFile.h"

using namespace marlix;

namespace {

bool isProgramName(const QByteArray& name)
{
    if (name.isEmpty() || name.front() == ' ' || name.back() == ' ')
        return false;
    for (const char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter && c != ' ' && c != '_' && c != '.')
            return false;
    }
    return true;
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.trimmed().toLower() == b.trimmed().toLower();
}

// Every section and key the file names, as a reader would look them up.
std::vector<std::pair<QByteArray, QByteArray>> namedKeys(const QByteArray& file)
{
    std::vector<std::pair<QByteArray, QByteArray>> keys;
    QByteArray section;
    for (const QByteArray& raw : file.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            section = line.mid(1, (close < 0 ? line.size() : close) - 1).trimmed();
        } else if (!line.startsWith(';') && line.indexOf('=') > 0) {
            keys.emplace_back(section, line.left(line.indexOf('=')).trimmed());
        }
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    const QByteArray input = fuzz::bytesOf(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    if (lineEnd < 0)
        return 0;
    const QByteArrayList what = input.left(lineEnd).split('=');
    if (what.size() < 3 || !isProgramName(what[0]) || !isProgramName(what[1]))
        return 0;
    const QByteArray section = what[0];
    const QByteArray key = what[1];
    const QByteArray value = input.left(lineEnd).mid(section.size() + key.size() + 2);
    const QByteArray file = input.mid(lineEnd + 1);

    const QString path = folder.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile out(path);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(file) == file.size());
    }
    const auto keys = namedKeys(file);
    const IniFile before(path);
    std::vector<std::optional<QByteArray>> was;
    for (const auto& [s, k] : keys)
        was.push_back(before.value(s, k));

    IniFile writer(path);
    const bool written = bool(writer.writeString(section, key, value));
    FUZZ_CHECK(written == IniFile::canHold(value));

    const IniFile after(path);
    if (written)
        FUZZ_CHECK(after.value(section, key) == value.left(IniFile::kMaxValueLength));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto& [s, k] = keys[i];
        if (written && sameName(s, section) && sameName(k, key))
            continue;
        FUZZ_CHECK(after.value(s, k) == was[i]);
    }
    return 0;
}
