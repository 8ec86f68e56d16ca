#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include "app/ui/VexaUserInfoDialog.h"
#include "app/ui/privatemessagefromform.h"

class QAction;

namespace marlix {

class IconLists;
class LobbySession;
class Prompter;
class Tchatlog;

namespace ui {
class LobbyMenus;
}

// The windows of accounts, profiles and private messages, attached to the session and to the
// lobby's menus.
class AccountWindows : public QObject
{
    Q_OBJECT
public:
    // owner: the main window, over which the windows open; closing it closes the message windows.
    AccountWindows(LobbySession& session, ui::LobbyMenus& menus, Prompter& prompter, const IconLists& icons,
                   QWidget* owner);
    ~AccountWindows() override;

    // "Turn Off Private Messages" and "View Private Message Log" of the main window's menu.
    void attachMainMenu(QAction* turnOffPrivateMessages, QAction* viewPrivateMessageLog);
    // Links in received messages open here; the system's handler unless a test says otherwise.
    void setUrlOpener(Tprivatemessagefrom::UrlOpener openUrl) { m_openUrl = std::move(openUrl); }

    // A new sending window to the player.
    void createtomessage(const QByteArray& recipient);
    // The waiting message at the index, in a reading window of its own.
    void showaprivatemessage(int index);
    Tchatlog& chatlog() { return *m_chatlog; }

    // The profiles the server sends.
    TVexaUserInfoDialog dlgInfo;
    // The login box's, for a new account.
    TVexaUserInfoDialog dlgNewUser;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize screenSize() const;
    void keep(QWidget* window);

    LobbySession& m_session;
    QPointer<QWidget> m_owner;
    std::unique_ptr<Tchatlog> m_chatlog;
    // The open message windows: each lives until the user closes it, or the program ends.
    QList<QPointer<QWidget>> m_windows;
    Tprivatemessagefrom::UrlOpener m_openUrl;
};

} // namespace marlix
