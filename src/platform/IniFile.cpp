#include "platform/IniFile.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace marlix {

namespace {

// The blanks QByteArrayView::trimmed() drops; ASCII only, whatever the locale.
bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A key for the name indexes without a copy: the lookups outnumber the names many times.
QByteArray nameKey(QByteArrayView name)
{
    name = name.trimmed();
    return QByteArray::fromRawData(name.data(), name.size());
}

// The stored text of a value line as a reader gets it.
QByteArray valueOfLine(QByteArrayView line)
{
    QByteArrayView value = line.sliced(line.indexOf('=') + 1).trimmed();
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.first(std::min<qsizetype>(value.size(), IniFile::kMaxValueLength)).toByteArray();
}

// What is written after "=" so that valueOfLine gives the value back.
QByteArray storedForm(QByteArrayView value)
{
    const bool blankEnds = !value.isEmpty() && (isBlank(value.front()) || isBlank(value.back()));
    const bool quoted = value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
    if (blankEnds || quoted)
        return '"' + value.toByteArray() + '"';
    return value.toByteArray();
}

} // namespace

IniWriteResult saveFileAtomically(const QString& path, const QByteArray& bytes)
{
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, file.errorString()};
    if (isNew)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return {false, file.errorString()};
    return {};
}

size_t IniFile::NameHash::operator()(const QByteArray& name) const noexcept
{
    // FNV-1a over the lower-case bytes.
    size_t hash = 14695981039346656037u;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(asciiLower(c))) * 1099511628211u;
    return hash;
}

bool IniFile::NameEqual::operator()(const QByteArray& a, const QByteArray& b) const noexcept
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

IniFile::IniFile(QString path) : m_path(std::move(path))
{
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        m_text = file.readAll();
    else if (file.exists()) // it must not be replaced by one holding only our keys
        m_readError = file.errorString();
    parse(m_text);
}

void IniFile::parse(const QByteArray& bytes)
{
    m_sections.assign(1, Section{});
    m_sectionIndex.clear();
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        Line line;
        if (end < 0) {
            line.text = bytes.sliced(start);
            end = bytes.size();
        } else {
            const bool crlf = end > start && bytes.at(end - 1) == '\r';
            line.text = bytes.sliced(start, end - start - (crlf ? 1 : 0));
            line.end = crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
        }
        start = end + 1;

        QByteArrayView text = line.text;
        if (text.startsWith("\xEF\xBB\xBF") && m_sections.size() == 1 && m_sections.front().lines.empty())
            text = text.sliced(3); // a byte-order mark some editors put in front
        text = text.trimmed();
        if (text.startsWith('[')) {
            const qsizetype close = text.indexOf(']');
            // Like the Windows profile service, only the first section of a name counts.
            m_sectionIndex.emplace(text.sliced(1, (close < 0 ? text.size() : close) - 1).trimmed().toByteArray(),
                                   static_cast<int>(m_sections.size()));
            m_sections.emplace_back().lines.push_back(std::move(line));
            continue;
        }
        Section& section = m_sections.back();
        const qsizetype equals = text.indexOf('=');
        if (!text.startsWith(';') && equals > 0) {
            const int index = static_cast<int>(section.lines.size());
            section.keys.emplace(text.first(equals).trimmed().toByteArray(), index);
            section.lastKeyLine = index;
        }
        section.lines.push_back(std::move(line));
    }
}

const IniFile::Line* IniFile::findLine(QByteArrayView section, QByteArrayView key) const
{
    const auto sectionIt = m_sectionIndex.find(nameKey(section));
    if (sectionIt == m_sectionIndex.end())
        return nullptr;
    const Section& found = m_sections[static_cast<size_t>(sectionIt->second)];
    const auto keyIt = found.keys.find(nameKey(key));
    return keyIt == found.keys.end() ? nullptr : &found.lines[static_cast<size_t>(keyIt->second)];
}

std::optional<QByteArray> IniFile::value(QByteArrayView section, QByteArrayView key) const
{
    const Line* line = findLine(section, key);
    if (!line)
        return std::nullopt;
    return valueOfLine(line->text);
}

QByteArray IniFile::readString(QByteArrayView section, QByteArrayView key, QByteArrayView defaultValue) const
{
    return value(section, key).value_or(defaultValue.toByteArray());
}

int IniFile::readInteger(QByteArrayView section, QByteArrayView key, int defaultValue) const
{
    const std::optional<QByteArray> text = value(section, key);
    if (!text)
        return defaultValue;
    bool ok = false;
    const int number = text->toInt(&ok, 10);
    return ok ? number : defaultValue;
}

bool IniFile::canHold(QByteArrayView value)
{
    return !value.contains('\n') && !value.contains('\r') && !value.contains('\0');
}

IniWriteResult IniFile::writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    return writeAll({IniEntry{section.toByteArray(), key.toByteArray(), value.toByteArray()}});
}

IniWriteResult IniFile::writeInteger(QByteArrayView section, QByteArrayView key, int value)
{
    return writeString(section, key, QByteArray::number(value));
}

IniWriteResult IniFile::writeInTurn(const std::vector<IniEntry>& entries)
{
    for (const IniEntry& entry : entries) {
        if (IniWriteResult result = writeAll({entry}); !result)
            return result;
    }
    return {};
}

IniWriteResult IniFile::writeAll(const std::vector<IniEntry>& entries)
{
    if (!m_readError.isEmpty())
        return {false, QStringLiteral("It cannot be read (%1), so it is not overwritten").arg(m_readError)};
    for (const IniEntry& entry : entries) {
        if (!canHold(entry.value))
            return {false, QStringLiteral("The value of %1 holds a line break").arg(QString::fromLatin1(entry.key))};
    }
    for (const IniEntry& entry : entries)
        setValue(entry.section, entry.key, entry.value);
    const QByteArray bytes = text();
    IniWriteResult result = saveFileAtomically(m_path, bytes);
    if (result)
        m_text = bytes;
    else // the object goes on saying what the file holds
        parse(m_text);
    return result;
}

void IniFile::assume(const std::vector<IniEntry>& entries)
{
    for (const IniEntry& entry : entries) {
        if (canHold(entry.value))
            setValue(entry.section, entry.key, entry.value);
    }
    m_text = text();
}

QByteArray IniFile::text() const
{
    QByteArray bytes;
    for (const Section& section : m_sections) {
        for (const Line& line : section.lines)
            bytes += line.text + line.end;
    }
    return bytes;
}

void IniFile::setValue(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    const QByteArray stored = storedForm(value);
    auto sectionIt = m_sectionIndex.find(nameKey(section));
    if (sectionIt == m_sectionIndex.end()) {
        Section& last = m_sections.back();
        if (!last.lines.empty() && last.lines.back().end.isEmpty())
            last.lines.back().end = lineEnd();
        sectionIt = m_sectionIndex.emplace(section.trimmed().toByteArray(), static_cast<int>(m_sections.size())).first;
        m_sections.emplace_back().lines.push_back({'[' + section.trimmed().toByteArray() + ']', lineEnd()});
    }
    Section& target = m_sections[static_cast<size_t>(sectionIt->second)];
    const auto keyIt = target.keys.find(nameKey(key));
    if (keyIt != target.keys.end()) {
        Line& line = target.lines[static_cast<size_t>(keyIt->second)];
        line.text = QByteArrayView(line.text).first(line.text.indexOf('=')).trimmed().toByteArray() + '=' + stored;
        return;
    }
    // After the section's last key, so blank lines and comments that lead into the next section stay
    // in front of it. Only lines that are no keys follow, so no index moves.
    const int at = target.lastKeyLine + 1;
    Line& before = target.lines[static_cast<size_t>(at - 1)];
    if (before.end.isEmpty())
        before.end = lineEnd();
    target.lines.insert(target.lines.begin() + at, Line{key.trimmed().toByteArray() + '=' + stored, lineEnd()});
    target.keys.emplace(key.trimmed().toByteArray(), at);
    target.lastKeyLine = at;
}

QByteArray IniFile::lineEnd() const
{
    for (const Section& section : m_sections) {
        for (const Line& line : section.lines) {
            if (!line.end.isEmpty())
                return line.end;
        }
    }
    return QByteArrayLiteral("\n");
}

} // namespace marlix
