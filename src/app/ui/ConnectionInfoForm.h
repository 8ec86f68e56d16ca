#pragma once

#include <QDialog>
#include <QStringList>

#include "wire/VexaUser.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace marlix {

class TVexaUserInfoDialog;

// The login box: user id, password, whether to remember the password, and the server address.
// It only collects; the main window reads it after the user confirms.
class TfrmConnectionInfo : public QDialog
{
    Q_OBJECT
public:
    static constexpr int UserIdMaxLength = 15;
    static constexpr int PasswordMaxLength = 9;

    // hostAddress is the combo's text; otherHosts are offered in its list.
    TfrmConnectionInfo(const QString& hostAddress, const QStringList& otherHosts, QWidget* parent = nullptr);

    QString userId() const;
    void setUserId(const QString& userId);
    QString password() const;
    void setPassword(const QString& password);
    bool savePassword() const;
    void setSavePassword(bool on);
    QString hostAddress() const;

    // The profile dialog that makes a new account (`dlgNewUser`); without one the box cannot.
    void setNewUserDialog(TVexaUserInfoDialog* dialog);
    // A new account: the editable profile of a fresh record, or of the one made before; once
    // confirmed, its name and password fill the box and the next connect creates it.
    void button_createaccountClick();

    // Set when the user created an account from the box, so the next connect sends LOGINNEW.
    bool newAccount = false;
    TVexaUser newAccountRecord;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_userId;
    QLineEdit* m_password;
    QCheckBox* m_savePassword;
    QComboBox* m_hostAddress;
    QPushButton* button_close;
    TVexaUserInfoDialog* m_newUserDialog = nullptr;
};

} // namespace marlix
