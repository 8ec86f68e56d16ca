/*
 * Converts one account record between TVexaUser and its caret-terminated wire text, and converts
 * day-number dates to and from the fixed 23-character form that record carries. Parse and Write
 * walk the fields in one wire order, which differs from the declaration order in the header, so a
 * field moved in one must move in the other. Parse reads dates leniently but returns false at a
 * malformed LoginCount or OtherNumber, and Write formats every date through FormatDate.
 */
#include "VexaUser.h"

#include "VexaUtils.h"

#include <cmath>
#include <cstdio>

namespace marlix {

namespace {

// "d." and fourteen digits.
constexpr qsizetype kMantissaDigits = 16;

// Every field, the last included, is followed by a caret, so a written record of 22 fields ends
// with one.
void appendField(QByteArray& out, QByteArrayView value)
{
    out += value;
    out += '^';
}

} // namespace

QByteArray FormatDate(TDateTime value)
{
    // Qt's own conversion, not printf: the C library would write the locale's decimal comma.
    QByteArray mantissa = QByteArray::number(std::fabs(value), 'E', 14);
    bool finite = false;
    (void)mantissa.toDouble(&finite);
    if (!finite) {
        // Rounded to fifteen digits, the largest doubles pass the largest double and would read back
        // as 0: those are cut off instead.
        mantissa = QByteArray::number(std::fabs(value), 'E', 16);
        // With sixteen decimals the text is 1.7976931348623157E+308; removing the two characters
        // between position 16 and the E leaves 1.79769313486231E+308, cut off rather than rounded,
        // so it reads back as a finite number.
        mantissa.remove(kMantissaDigits, mantissa.indexOf('E') - kMantissaDigits);
    }
    const qsizetype e = mantissa.indexOf('E');
    // Qt writes at least two exponent digits (E+04, E-05); the number is reparsed so it can be
    // padded to four.
    const int exponent = mantissa.mid(e + 1).toInt();
    char out[64];
    // Worked example: 36526 gives mantissa 3.65260000000000 and exponent 4, printed as a blank,
    // the mantissa, E+ and 0004. Negative zero gets the blank sign because value != 0 is false.
    std::snprintf(out, sizeof out, "%c%sE%c%04d", std::signbit(value) && value != 0 ? '-' : ' ',
                  mantissa.left(e).constData(), exponent < 0 ? '-' : '+', std::abs(exponent));
    return QByteArray(out);
}

TDateTime ParseDate(QByteArrayView text)
{
    bool ok = false;
    // trimmed() lets a padded field, such as the leading blank FormatDate writes, read back as a
    // number.
    const double value = text.trimmed().toDouble(&ok);
    // "inf" and "nan" read as numbers but have no 23-character form: writing one back would corrupt
    // the record the server gets with USERUPDATE.
    return ok && std::isfinite(value) ? value : 0;
}

bool TVexaUser::Parse(QByteArrayView text)
{
    // Once the text runs out, each further call yields an empty view, so a short record leaves the
    // later text fields empty (the "W" and "1" defaults included) and the later dates at 0.
    auto next = [&text] { return GetToken(text, '^'); };
    UserName = next().toByteArray();
    Password = next().toByteArray();
    FirstName = next().toByteArray();
    LastName = next().toByteArray();
    City = next().toByteArray();
    Country = next().toByteArray();
    Email = next().toByteArray();
    HomePage = next().toByteArray();
    Comments = next().toByteArray();
    FirstLogin = ParseDate(next());
    OtherDate = ParseDate(next());
    // An empty or non-numeric twelfth field ends the parse here, so any record with fewer than
    // twelve fields is refused.
    if (!ParseWholeNumber(next(), LoginCount))
        return false;
    Icq = next().toByteArray();
    if (!ParseWholeNumber(next(), OtherNumber))
        return false;
    MemberSince = ParseDate(next());
    AccountClass = next().toByteArray();
    if (!ParseWholeNumber(next(), MinutesPlayed))
        MinutesPlayed = 0;
    if (!ParseWholeNumber(next(), SilenceLeft))
        SilenceLeft = 0;
    Hat = next().toByteArray();
    Extra = next().toByteArray();
    ServerDate = ParseDate(next());
    Gender = next().toByteArray();
    return true;
}

QByteArray TVexaUser::Write() const
{
    QByteArray out;
    // Room for a typical record, so the 44 appends rarely reallocate.
    out.reserve(256);
    appendField(out, UserName);
    appendField(out, Password);
    appendField(out, FirstName);
    appendField(out, LastName);
    appendField(out, City);
    appendField(out, Country);
    appendField(out, Email);
    appendField(out, HomePage);
    appendField(out, Comments);
    appendField(out, FormatDate(FirstLogin));
    appendField(out, FormatDate(OtherDate));
    appendField(out, QByteArray::number(LoginCount));
    appendField(out, Icq);
    appendField(out, QByteArray::number(OtherNumber));
    appendField(out, FormatDate(MemberSince));
    appendField(out, AccountClass);
    appendField(out, QByteArray::number(MinutesPlayed));
    appendField(out, QByteArray::number(SilenceLeft));
    appendField(out, Hat);
    appendField(out, Extra);
    appendField(out, FormatDate(ServerDate));
    appendField(out, Gender);
    return out;
}

QByteArray TVexaUser::CommentsToWire(QByteArrayView shown)
{
    // Each space becomes the three characters /r/: "good game" goes out as "good/r/game".
    return shown.toByteArray().replace(' ', "/r/");
}

QByteArray TVexaUser::CommentsForDisplay(QByteArrayView wire)
{
    return wire.toByteArray().replace("/r/", " ");
}

} // namespace marlix
