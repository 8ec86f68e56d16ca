#include "AccountRules.h"

#include <algorithm>

#include "wire/OffensiveWords.h"

namespace marlix {

namespace {

bool isUserIdCharacter(char c)
{
    return c == ' ' || c == '_' || c == '~' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

bool isForbiddenInField(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == '|' || c == '^';
}

// Length, and difference from the id: the rules a password shares between a new account and a change.
QByteArray passwordFormProblem(QByteArrayView userId, QByteArrayView password)
{
    if (password.size() < PasswordMinLength)
        return "Password is too short";
    if (password == userId)
        return "Your password cannot be the same as your username";
    if (password.size() > PasswordMaxLength)
        return "Password is too long";
    return {};
}

bool isCommonPassword(QByteArrayView password)
{
    return password.toByteArray().toLower() == "password";
}

bool holdsOffensiveWord(QByteArrayView userId)
{
    const QByteArray lower = userId.toByteArray().toLower();
    return std::any_of(OffensiveWords.begin(), OffensiveWords.end(),
                       [&lower](QByteArrayView word) { return lower.contains(word); });
}

struct OwnerField
{
    const char* label;
    QByteArray TVexaUser::*member;
    // 0 leaves the length to another rule.
    qsizetype maxLength;
};

constexpr OwnerField OwnerFields[] = {
    {"Password", &TVexaUser::Password, 0},   {"First name", &TVexaUser::FirstName, 24},
    {"Last name", &TVexaUser::LastName, 24}, {"City", &TVexaUser::City, 24},
    {"Country", &TVexaUser::Country, 24},    {"Email", &TVexaUser::Email, 48},
    {"Home page", &TVexaUser::HomePage, 48}, {"ICQ", &TVexaUser::Icq, 20},
    {"Comments", &TVexaUser::Comments, 200}, {"Gender", &TVexaUser::Gender, 0},
};

// The length the player sees: comments travel with every space as three characters.
qsizetype shownLength(const TVexaUser& record, const OwnerField& field)
{
    const QByteArray& value = record.*field.member;
    return field.member == &TVexaUser::Comments ? TVexaUser::CommentsForDisplay(value).size() : value.size();
}

bool isKnownGender(const QByteArray& gender)
{
    const QByteArray lower = gender.toLower();
    return lower.isEmpty() || lower == "female" || lower == "male" || lower == "unknown";
}

} // namespace

QByteArray userIdProblem(QByteArrayView userId)
{
    if (userId.isEmpty())
        return "Please provide a User ID.";
    if (!std::all_of(userId.begin(), userId.end(), isUserIdCharacter))
        return "Special Characters are not allowed in Usernames.";
    if (userId.size() < UserIdMinLength)
        return "Username must be at least three letters.";
    if (userId.contains(' '))
        return "No Spaces allowed in Usernames.";
    if (userId.size() > UserIdMaxLength)
        return "Username must be at most 15 letters.";
    return {};
}

QByteArray newAccountProblem(QByteArrayView userId, QByteArrayView password)
{
    if (QByteArray problem = userIdProblem(userId); !problem.isEmpty())
        return problem;
    if (QByteArray problem = passwordFormProblem(userId, password); !problem.isEmpty())
        return problem;
    if (holdsOffensiveWord(userId))
        return "That is not a valid username";
    if (isCommonPassword(password))
        return "That is not a valid password";
    return {};
}

QByteArray passwordProblem(QByteArrayView userId, QByteArrayView password)
{
    if (QByteArray problem = passwordFormProblem(userId, password); !problem.isEmpty())
        return problem;
    if (isCommonPassword(password))
        return "That is not a valid password";
    return {};
}

QByteArray recordProblem(const TVexaUser& record)
{
    for (const OwnerField& field : OwnerFields) {
        const QByteArray& value = record.*field.member;
        if (std::any_of(value.begin(), value.end(), isForbiddenInField))
            return QByteArray(field.label) + " cannot hold control characters, \"|\" or \"^\".";
    }
    for (const OwnerField& field : OwnerFields) {
        if (field.maxLength > 0 && shownLength(record, field) > field.maxLength)
            return QByteArray(field.label) + " must be at most " + QByteArray::number(field.maxLength) + " characters.";
    }
    if (!isKnownGender(record.Gender))
        return "Gender must be Female, Male or Unknown.";
    return {};
}

bool hatAllowed(QByteArrayView hat, QByteArrayView accountClass)
{
    if (hat == "1")
        return true;
    // Digits only and no leading zero: one spelling per hat.
    if (hat.isEmpty() || hat.size() > 3 || hat.front() == '0' ||
        !std::all_of(hat.begin(), hat.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int number = hat.toInt();
    if (number < 2 || number > 198)
        return false;
    if (number == 3)
        return accountClass == "S";
    if (number == 4)
        return accountClass == "T" || accountClass == "H";
    return true;
}

} // namespace marlix
