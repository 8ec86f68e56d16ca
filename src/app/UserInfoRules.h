#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "wire/VexaUser.h"

namespace marlix {

// The hats are the level icons from 2 up: item i of the hat list stands for hat i + 2.
inline constexpr int kFirstHat = 2;
inline constexpr int kAwayHatIndex = 196; // hat 198: away from the keyboard
inline constexpr int kWizardHatIndex = 1; // hat 3, for class "S"
inline constexpr int kAdminHatIndex = 2;  // hat 4, for classes "T" and "H"

inline constexpr int kCommentsMaxLength = 200;

// What the profile window holds when its confirm button is pressed.
struct UserInfoInput
{
    QString userId;
    QString password1;
    QString password2;
    QString firstName;
    QString lastName;
    QString city;
    QString country;
    QString email;
    QString homePage;
    QString icq;
    QString comments; // as typed, line breaks included
    QString gender;   // the chosen item, empty when none is chosen
    int hatIndex = -1;
};

// The box that takes the focus after a refusal.
enum class UserInfoFocus
{
    Unchanged,
    UserId,
    Password1,
};

struct ConfirmRefusal
{
    QString text;
    UserInfoFocus focus = UserInfoFocus::Unchanged;
};

// The first check the input fails, or nothing when it may be stored. The account rules come first, in
// their order; then every field must fit Windows-1252 (the wire's characters), and the record the
// input makes must pass the owner's field rules the server applies, so no text can cut the record or
// its line apart.
std::optional<ConfirmRefusal> confirmRefusal(const UserInfoInput& input);

// The comment as it travels: line breaks (and any other control character) become blanks, which the
// record writes as "/r/" like every blank.
QByteArray commentsForRecord(const QString& typed);

struct HatChoice
{
    QByteArray hat;
    QString refusal; // shown when the account may not wear the chosen hat, which keeps the old one
};

// The hat a confirmed window stores: the chosen item's hat, unless the account's class may not wear it.
HatChoice chooseHat(int index, QByteArrayView accountClass, const QByteArray& currentHat);
// The hat list's item for a record's hat, -1 when the hat names no item of the list of itemCount.
int hatIndexOf(QByteArrayView hat, int itemCount);

// Stores a confirmed input (confirmRefusal gave nothing) into the record and gives the refused hat's
// text, or an empty text.
QString storeUserInfo(const UserInfoInput& input, TVexaUser& record);

// The read-only texts of the window.
QString shortDateText(TDateTime day); // "N/A" for a date never set
QString hoursPlayedText(qint32 minutes);
QString silenceLeftText(qint32 minutes);

} // namespace marlix
