#include "UserInfoRules.h"

#include <cmath>

#include <QDate>
#include <QLocale>

#include "platform/Cp1252.h"
#include "wire/AccountRules.h"

namespace marlix {

namespace {

// The last day a date can name (31 December 9999); later day numbers are no date.
constexpr double kLastDay = 2958465;

struct TypedField
{
    const char* label; // as the window labels it
    QString UserInfoInput::*member;
};

constexpr TypedField kTypedFields[] = {
    {"Password", &UserInfoInput::password1}, {"First Name", &UserInfoInput::firstName},
    {"Last Name", &UserInfoInput::lastName}, {"City/State", &UserInfoInput::city},
    {"Country", &UserInfoInput::country},    {"EMail", &UserInfoInput::email},
    {"Home Page", &UserInfoInput::homePage}, {"ICQ #", &UserInfoInput::icq},
    {"Comments", &UserInfoInput::comments},
};

QString genderOf(const UserInfoInput& input)
{
    return input.gender.isEmpty() ? QStringLiteral("Unknown") : input.gender;
}

// Every field of the record the window sets, except the hat.
void storeFields(const UserInfoInput& input, TVexaUser& record)
{
    record.UserName = toCp1252(input.userId);
    record.Password = toCp1252(input.password1);
    record.FirstName = toCp1252(input.firstName);
    record.City = toCp1252(input.city);
    record.LastName = toCp1252(input.lastName);
    record.Country = toCp1252(input.country);
    record.Email = toCp1252(input.email);
    record.HomePage = toCp1252(input.homePage);
    record.Icq = toCp1252(input.icq);
    record.Gender = toCp1252(genderOf(input));
    record.Comments = TVexaUser::CommentsToWire(commentsForRecord(input.comments));
}

} // namespace

std::optional<ConfirmRefusal> confirmRefusal(const UserInfoInput& input)
{
    // A character beyond Windows-1252 becomes "?", which the user id rules refuse as special.
    const QByteArray userId = toCp1252(input.userId);
    if (const QByteArray problem = userIdProblem(userId); !problem.isEmpty())
        return ConfirmRefusal{QString::fromLatin1(problem), UserInfoFocus::UserId};
    if (input.password1.isEmpty() || input.password1 != input.password2)
        return ConfirmRefusal{QStringLiteral("Please make sure the Password fields match."), UserInfoFocus::Password1};
    if (const QByteArray problem = newAccountProblem(userId, toCp1252(input.password1)); !problem.isEmpty())
        return ConfirmRefusal{QString::fromLatin1(problem)};
    for (const TypedField& field : kTypedFields) {
        const QString foreign = firstForeignCharacter(input.*field.member);
        if (!foreign.isEmpty())
            return ConfirmRefusal{QStringLiteral("%1 can only use the letters and signs of Western European "
                                                 "languages. Please type it without \"%2\".")
                                      .arg(QLatin1String(field.label), foreign)};
    }
    TVexaUser candidate;
    storeFields(input, candidate);
    if (const QByteArray problem = recordProblem(candidate); !problem.isEmpty())
        return ConfirmRefusal{QString::fromLatin1(problem)};
    return std::nullopt;
}

QByteArray commentsForRecord(const QString& typed)
{
    QString flat = typed;
    for (QChar& c : flat) {
        if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return toCp1252(flat);
}

HatChoice chooseHat(int index, QByteArrayView accountClass, const QByteArray& currentHat)
{
    if (index == kWizardHatIndex && accountClass != "S")
        return {currentHat, QStringLiteral("You must be a Wizard in order to select this hat")};
    if (index == kAdminHatIndex && accountClass != "T" && accountClass != "H")
        return {currentHat, QStringLiteral("You must be an Admin in order to select this hat")};
    return {QByteArray::number(index + kFirstHat), {}};
}

int hatIndexOf(QByteArrayView hat, int itemCount)
{
    bool ok = false;
    const int index = hat.toInt(&ok) - kFirstHat;
    return ok && index >= 0 && index < itemCount ? index : -1;
}

QString storeUserInfo(const UserInfoInput& input, TVexaUser& record)
{
    storeFields(input, record);
    HatChoice hat = chooseHat(input.hatIndex, record.AccountClass, record.Hat);
    record.Hat = std::move(hat.hat);
    return hat.refusal;
}

QString shortDateText(TDateTime day)
{
    if (!std::isfinite(day) || day < 1 || day > kLastDay)
        return QStringLiteral("N/A");
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(day)));
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

QString hoursPlayedText(qint32 minutes)
{
    const qint32 played = qMax(minutes, 0);
    return QStringLiteral("%1:%2").arg(played / 60).arg(played % 60, 2, 10, QLatin1Char('0'));
}

QString silenceLeftText(qint32 minutes)
{
    return minutes >= 1 ? QString::number(minutes) : QStringLiteral("N/A");
}

} // namespace marlix
