#include "ConnectionInfoForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

#include "app/LoginController.h"
#include "app/ui/VexaUserInfoDialog.h"
#include "platform/Cp1252.h"
#include "widgets/Emphasis.h"

namespace marlix {

namespace {

QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Refuses what a user id may not hold, by the rule that also cleans a remembered one.
class UserIdValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override { return cleanUserId(input) == input ? Acceptable : Invalid; }
};

} // namespace

TfrmConnectionInfo::TfrmConnectionInfo(const QString& hostAddress, const QStringList& otherHosts, QWidget* parent)
    : QDialog(parent), m_userId(new QLineEdit(this)), m_password(new QLineEdit(this)),
      m_savePassword(new QCheckBox(QStringLiteral("Save Password"), this)), m_hostAddress(new QComboBox(this)),
      button_close(new QPushButton(QStringLiteral("Create New Username"), this))
{
    setObjectName(QStringLiteral("frmConnectionInfo"));
    setWindowTitle(QStringLiteral("Marlix Lobby - Login"));
    setModal(true);

    auto* heading = new QLabel(QStringLiteral("Enter Username and Password"), this);
    emphasise(heading, 1.3);

    m_userId->setObjectName(QStringLiteral("edtUserId"));
    m_userId->setMaxLength(UserIdMaxLength);
    // The name travels as a field of the login line and of the user record: the separators of
    // either would cut it apart, so they cannot be typed.
    m_userId->setValidator(new UserIdValidator(m_userId));
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_password->setMaxLength(PasswordMaxLength);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    m_savePassword->setObjectName(QStringLiteral("checkbox_savepass"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Username:"), m_userId);
    fields->addRow(QStringLiteral("Password:"), m_password);
    fields->addRow(QString(), m_savePassword);

    button_close->setObjectName(QStringLiteral("button_close"));
    button_close->setEnabled(false);
    connect(button_close, &QPushButton::clicked, this, &TfrmConnectionInfo::button_createaccountClick);

    // Kept for players whose usual server is unreachable; the command line fills it too.
    auto* serverGroup = new QGroupBox(QStringLiteral("Marlix Software - Gaming Lobby"), this);
    serverGroup->setObjectName(QStringLiteral("group_server"));
    m_hostAddress->setObjectName(QStringLiteral("edtHostAddress"));
    m_hostAddress->setEditable(true);
    m_hostAddress->addItems(otherHosts);
    m_hostAddress->setEditText(hostAddress);
    auto* serverFields = new QFormLayout(serverGroup);
    serverFields->addRow(QStringLiteral("Server Address:"), m_hostAddress);
    serverFields->addRow(new QLabel(QStringLiteral("Trouble Connecting?"), serverGroup));
    serverFields->addRow(
        new QLabel(QStringLiteral("Try another Address from the ") + QStringLiteral("drop down menu."), serverGroup));
    serverGroup->hide();

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn2"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(wrappedLabel(QStringLiteral("Returning Players: Enter your username and password below."), this));
    layout->addLayout(fields);
    layout->addSpacing(8);
    layout->addWidget(wrappedLabel(QStringLiteral("First Time User? Press the Create New Username Button"), this));
    layout->addWidget(button_close, 0, Qt::AlignLeft);
    layout->addWidget(serverGroup);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_userId->setMinimumWidth(200);
}

void TfrmConnectionInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A returning player usually only has the password left to type.
    (m_userId->text().isEmpty() ? m_userId : m_password)->setFocus();
}

QString TfrmConnectionInfo::userId() const
{
    return m_userId->text();
}

void TfrmConnectionInfo::setUserId(const QString& userId)
{
    m_userId->setText(userId);
}

QString TfrmConnectionInfo::password() const
{
    return m_password->text();
}

void TfrmConnectionInfo::setPassword(const QString& password)
{
    m_password->setText(password);
}

bool TfrmConnectionInfo::savePassword() const
{
    return m_savePassword->isChecked();
}

void TfrmConnectionInfo::setSavePassword(bool on)
{
    m_savePassword->setChecked(on);
}

void TfrmConnectionInfo::setNewUserDialog(TVexaUserInfoDialog* dialog)
{
    m_newUserDialog = dialog;
    button_close->setEnabled(dialog != nullptr);
}

void TfrmConnectionInfo::button_createaccountClick()
{
    if (!m_newUserDialog)
        return;
    // An account made before in this box, or refused by the server, opens with what was typed.
    TVexaUser record = newAccount ? newAccountRecord : TVexaUser();
    if (!m_newUserDialog->Execute(record, true, true))
        return;
    newAccount = true;
    newAccountRecord = record;
    m_userId->setText(fromCp1252(record.UserName));
    m_password->setText(fromCp1252(record.Password));
}

QString TfrmConnectionInfo::hostAddress() const
{
    return m_hostAddress->currentText().trimmed();
}

} // namespace marlix
