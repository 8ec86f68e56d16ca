#pragma once

#include <functional>

#include <QDialog>
#include <QUrl>

#include "app/UserInfoRules.h"
#include "wire/VexaUser.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace marlix {

class IconLists;
class Prompter;

// The profile window: one player's record, read-only or for editing. It writes the record only
// when a confirmation passes every check.
class TfrmUserInfo : public QDialog
{
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl& address)>;

    TfrmUserInfo(TVexaUser& record, Prompter& prompter, const IconLists& icons, UrlOpener openUrl,
                 QWidget* parent = nullptr);

    bool isReadOnly() const { return m_readOnly; }
    // Writable boxes, the password boxes, the gender and hat choices, the away picture and the
    // cancel button; the user id stays read-only unless it is empty.
    void switchToEditing();
    // A new account's name stays writable while it is being made, a name already typed included:
    // the server may have refused it as taken.
    void makeUserIdWritable();

    void FlatButton1Click();
    void image_awayClick();
    void edtHomePageClick();

private:
    void fill();
    void switchToReadOnly();
    UserInfoInput input() const;
    void showAwayPicture(bool away);
    void keepCommentsShort();

    TVexaUser& m_record;
    Prompter& m_prompter;
    const IconLists& m_icons;
    UrlOpener m_openUrl;
    bool m_readOnly = true;
    // The hat chosen before the away picture set the away hat; -1 when none is remembered.
    int m_formerHat = -1;

    QLineEdit* edtUserId;
    QLabel* label_password1;
    QLineEdit* edtPassword1;
    QLabel* label_password2;
    QLineEdit* edtPassword2;
    QLineEdit* edtFirstName;
    QLineEdit* edit_lastname;
    QLineEdit* edtCity;
    QLineEdit* edtCountry;
    QLineEdit* edtEMail;
    QLineEdit* edtHomePage;
    QLineEdit* edtIcq;
    QPlainTextEdit* memoComments;
    QComboBox* combo_gender;
    QLabel* lbcreationdate;
    QLabel* lbrdate;
    QLabel* lblogin;
    QLineEdit* edttimeonline;
    QLineEdit* edtsilence;
    QComboBox* combo_hats;
    QLabel* image_away;
    QPushButton* FlatButton1;
    QPushButton* btnCancel;
};

} // namespace marlix
