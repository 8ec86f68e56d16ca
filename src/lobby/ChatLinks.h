#pragma once

#include <QString>
#include <QUrl>

namespace marlix {

// The link a word of chat text holds: from the first link prefix found in it ("https://",
// "http://", "ftp://", "file://", "gopher://", "telnet://", "news:", "mailto:", "www.", tried in
// this order) to the end of the word, less trailing characters that are neither letters, digits
// nor "/"; empty when there is none or it is only the prefix.
QString linkInWord(const QString& word);
struct TextWord
{
    qsizetype start = 0;
    QString text;
};

// The word around a position of the text, bounded by blanks and line breaks; empty on a blank.
TextWord wordAt(const QString& text, qsizetype position);
// What a link points at: a "www." link is a web address; nothing when it is no address at all.
QUrl linkTarget(const QString& link);
// The address a link opens: its target, but nothing for a file of this computer: a text from
// another player must not open the user's own files.
QUrl linkAddress(const QString& link);

} // namespace marlix
