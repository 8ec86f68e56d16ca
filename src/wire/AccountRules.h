#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "wire/VexaUser.h"

namespace marlix {

// The rules of accounts, the same for the server and the client's profile dialog. Each check gives
// the text for the player of the first rule broken, or an empty text when all hold.

inline constexpr int UserIdMinLength = 3;
inline constexpr int UserIdMaxLength = 15;
inline constexpr int PasswordMinLength = 5;
inline constexpr int PasswordMaxLength = 9;

// A user id: given, of the allowed characters, without blanks, 3 to 15 long.
QByteArray userIdProblem(QByteArrayView userId);
// A new account's user id (as userIdProblem) and password.
QByteArray newAccountProblem(QByteArrayView userId, QByteArrayView password);
// A new password for the account userId.
QByteArray passwordProblem(QByteArrayView userId, QByteArrayView password);
// The password and the profile fields an owner sets: their lengths, the gender, and no control
// characters, "|" or "^", which would cut a line or a record apart. The hat is not checked here: an
// unfit hat is not worn (hatAllowed), which does not refuse the rest.
QByteArray recordProblem(const TVexaUser& record);
// Whether an account of this class may wear this hat: "1", or 2 to 198 where hat 3 is only for class
// "S" and hat 4 only for the moderators, "T" and "H".
bool hatAllowed(QByteArrayView hat, QByteArrayView accountClass);

} // namespace marlix
