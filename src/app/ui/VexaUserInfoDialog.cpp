#include "VexaUserInfoDialog.h"

#include <QApplication>
#include <QDesktopServices>

namespace marlix {

TVexaUserInfoDialog::TVexaUserInfoDialog(Prompter& prompter, const IconLists& icons, QWidget* owner)
    : m_prompter(prompter), m_icons(icons), m_owner(owner), m_run([](TfrmUserInfo& window) { return window.exec(); }),
      m_openUrl([](const QUrl& address) { QDesktopServices::openUrl(address); })
{}

bool TVexaUserInfoDialog::Execute(TVexaUser& record, bool editable, bool newAccount)
{
    // Over the login box when a new account is made there.
    QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : m_owner.data();
    TfrmUserInfo window(record, m_prompter, m_icons, m_openUrl, over);
    if (editable || newAccount)
        window.switchToEditing();
    if (newAccount)
        window.makeUserIdWritable();
    window.setWindowTitle(Title);
    return m_run(window) == QDialog::Accepted;
}

} // namespace marlix
