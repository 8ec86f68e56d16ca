#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace marlix {

// What a write reports. A caller that gets a failure stops the operation it was doing; the keys it
// wrote before stay written.
struct [[nodiscard]] IniWriteResult
{
    bool ok = true;
    QString errorString;

    explicit operator bool() const { return ok; }
};

// One key of a group written in one step.
struct IniEntry
{
    QByteArray section;
    QByteArray key;
    QByteArray value;
};

// Replaces the file at path by bytes in one step (a new file renamed over the old). A file made anew
// is readable by its owner only: the settings file holds the remembered password.
IniWriteResult saveFileAtomically(const QString& path, const QByteArray& bytes);

// An INI profile with the Windows rules: section and key names match without regard to (ASCII)
// case, blanks around a value are dropped and a value in a pair of quotes loses them, a value is
// read up to 2047 characters. Values are bytes (Windows-1252 text).
//
// The file is read once, when the object is made, so a reader of many keys parses it once. Every
// write goes through the object to the disk at once, as a whole new file renamed over the old one:
// a crash or a full disk leaves either the old file or the new one, never a part. A write changes
// only its own line (or appends the key to its section, or the section to the end of the file);
// every other line, comment and order stays byte for byte.
//
// Make a new object for each operation: another copy of the program may have written in between.
class IniFile
{
public:
    static constexpr int kMaxValueLength = 2047;

    explicit IniFile(QString path);

    std::optional<QByteArray> value(QByteArrayView section, QByteArrayView key) const;
    QByteArray readString(QByteArrayView section, QByteArrayView key, QByteArrayView defaultValue = {}) const;
    // A decimal integer; a missing key or a text that is no number gives the default.
    int readInteger(QByteArrayView section, QByteArrayView key, int defaultValue) const;

    // A value with blanks at its ends or in a pair of quotes is written quoted, so that it reads back
    // as written. A value holding a line break or a NUL cannot be kept in a line-based file: the write
    // fails instead of splitting the line into keys of its own.
    IniWriteResult writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    IniWriteResult writeInteger(QByteArrayView section, QByteArrayView key, int value);
    // Several keys in one step: all of them reach the disk, or none.
    IniWriteResult writeAll(const std::vector<IniEntry>& entries);
    // Each key in a step of its own, in order; stops at the first that fails.
    IniWriteResult writeInTurn(const std::vector<IniEntry>& entries);

    // Values not on the disk, as an earlier write that failed left them: the object reads them as if
    // the file held them, and the next write that works saves them with its own.
    void assume(const std::vector<IniEntry>& entries);

    // Whether a value survives a write and a read unchanged.
    static bool canHold(QByteArrayView value);

private:
    struct Line
    {
        QByteArray text; // without its line end
        QByteArray end;  // "\n", "\r\n" or empty for an unterminated last line
    };
    // Names without regard to ASCII case. Not qHash: it costs more than the whole rest of a lookup.
    struct NameHash
    {
        size_t operator()(const QByteArray& name) const noexcept;
    };
    struct NameEqual
    {
        bool operator()(const QByteArray& a, const QByteArray& b) const noexcept;
    };
    using NameIndex = std::unordered_map<QByteArray, int, NameHash, NameEqual>;

    struct Section
    {
        std::vector<Line> lines; // the header line first (none for the lines before the first section)
        NameIndex keys;          // key -> index in lines, first occurrence
        int lastKeyLine = 0;
    };

    void parse(const QByteArray& bytes);
    const Line* findLine(QByteArrayView section, QByteArrayView key) const;
    void setValue(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    QByteArray lineEnd() const;
    QByteArray text() const;

    QString m_path;
    QString m_readError; // why a file that is there cannot be read; empty when it can
    std::vector<Section> m_sections;
    QByteArray m_text;        // what the file holds (as read, or as last written) and what was assumed
    NameIndex m_sectionIndex; // name -> first section of that name
};

} // namespace marlix
