#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace marlix {

// Day numbers: whole days since 30 December 1899, the time of day as the fraction.
using TDateTime = double;

// One account with its profile, carried on the wire as 22 fields each followed by "^".
class TVexaUser
{
public:
    static constexpr int FieldCount = 22;

    QByteArray UserName;
    QByteArray LastName;
    QByteArray City;
    QByteArray Country;
    QByteArray Password;
    QByteArray FirstName;
    QByteArray Email;
    // On the wire every space is "/r/"; it stays that way here and becomes a space only for display.
    QByteArray Comments;
    QByteArray HomePage;
    qint32 LoginCount = 0;
    TDateTime FirstLogin = 0;
    TDateTime OtherDate = 0;
    QByteArray Icq;
    qint32 OtherNumber = 0;
    TDateTime MemberSince = 0;
    TDateTime ServerDate = 0;
    QByteArray AccountClass = "W";
    qint32 MinutesPlayed = 0;
    qint32 SilenceLeft = 0;
    QByteArray Hat = "1";
    QByteArray Extra;
    QByteArray Gender;

    // Fills the fields from a record text. False when LoginCount or OtherNumber is not a valid
    // integer: the record is malformed and the fields after the bad one keep their values.
    bool Parse(QByteArrayView text);
    QByteArray Write() const;

    static QByteArray CommentsToWire(QByteArrayView shown);
    static QByteArray CommentsForDisplay(QByteArrayView wire);
};

// The fixed 23-character scientific form of a date: " 3.65260000000000E+0004".
QByteArray FormatDate(TDateTime value);
// Any finite decimal real number; a text that is not one reads as 0.
TDateTime ParseDate(QByteArrayView text);

} // namespace marlix
