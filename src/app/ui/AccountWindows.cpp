#include "AccountWindows.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QScreen>

#include "app/LobbySession.h"
#include "app/ui/chatlogform.h"
#include "app/ui/privatemessagetoform.h"
#include "lobby/ui/LobbyMenus.h"

namespace marlix {

AccountWindows::AccountWindows(LobbySession& session, ui::LobbyMenus& menus, Prompter& prompter, const IconLists& icons,
                               QWidget* owner)
    : QObject(owner), dlgInfo(prompter, icons, owner), dlgNewUser(prompter, icons, owner), m_session(session),
      m_owner(owner), m_chatlog(std::make_unique<Tchatlog>(session.messages())),
      m_openUrl([](const QUrl& address) { QDesktopServices::openUrl(address); })
{
    dlgInfo.Title = QStringLiteral("Marlix Lobby User Info");
    owner->installEventFilter(this);
    ProfileController& profiles = session.profiles();
    LobbyState& lobby = session.lobby();
    // The menus act on the target player, which the friends list sets too.
    for (QAction* viewProfile : {menus.ViewProfile1, menus.ViewProfile2})
        connect(viewProfile, &QAction::triggered, &profiles,
                [&profiles, &lobby] { profiles.ViewProfileClick(lobby.targetPlayer()); });
    connect(menus.SendPrivateMessage1, &QAction::triggered, this,
            [this, &lobby] { createtomessage(lobby.targetPlayer()); });
    connect(menus.SendPrivateMessage2, &QAction::triggered, this, [this, &lobby] {
        if (lobby.targetPlayer() != lobby.ownName())
            createtomessage(lobby.targetPlayer());
    });
    connect(&menus, &ui::LobbyMenus::playerDoubleClicked, this,
            [this](DoubleClickAction action, const QByteArray& target) {
                if (action == DoubleClickAction::ShowWaitingMessage)
                    showaprivatemessage(m_session.messages().waitingIndexOf(target));
                else if (action == DoubleClickAction::NewPrivateMessage)
                    createtomessage(target);
            });
}

AccountWindows::~AccountWindows()
{
    for (const QPointer<QWidget>& window : m_windows)
        delete window.data();
}

void AccountWindows::attachMainMenu(QAction* turnOffPrivateMessages, QAction* viewPrivateMessageLog)
{
    PrivateMessages& messages = m_session.messages();
    turnOffPrivateMessages->setCheckable(true);
    turnOffPrivateMessages->setChecked(messages.turnedOff());
    connect(turnOffPrivateMessages, &QAction::triggered, &messages, &PrivateMessages::TurnOffPrivateMessages1Click);
    connect(&messages, &PrivateMessages::turnedOffChanged, turnOffPrivateMessages, &QAction::setChecked);
    connect(viewPrivateMessageLog, &QAction::triggered, this, [this] {
        m_chatlog->show();
        m_chatlog->raise();
        m_chatlog->activateWindow();
    });
}

QSize AccountWindows::screenSize() const
{
    const QScreen* screen = m_owner ? m_owner->screen() : nullptr;
    return screen ? screen->geometry().size() : QSize();
}

void AccountWindows::keep(QWidget* window)
{
    m_windows.removeAll(nullptr);
    m_windows.append(window);
}

void AccountWindows::createtomessage(const QByteArray& recipient)
{
    if (recipient.isEmpty())
        return;
    PrivateMessages& messages = m_session.messages();
    auto* window = new Tprivatemessageto(recipient, messages.sendOnEnter(), messages.createtomessage());
    connect(window, &Tprivatemessageto::sendClicked, window, [window, &messages] {
        const QString notSent = messages.button_sendClick(window->recipient(), window->lines());
        if (notSent.isEmpty())
            window->close();
        else
            window->showNotSent(notSent);
    });
    connect(window, &PrivateMessageWindow::closing, &messages,
            [window, &messages](QPoint topLeft) { messages.sendingWindowClosed(topLeft, window->sendOnEnter()); });
    keep(window);
    window->showAt(messages.sendingPlace(screenSize()));
}

void AccountWindows::showaprivatemessage(int index)
{
    PrivateMessages& messages = m_session.messages();
    const std::optional<OpenedMessage> opened = messages.showaprivatemessage(index);
    if (!opened)
        return;
    auto* window = new Tprivatemessagefrom(*opened, [this](const QUrl& address) { m_openUrl(address); });
    connect(window, &Tprivatemessagefrom::replyClicked, this, [this, window] {
        // Closed first: a closing window gives the front back, which must not go over the reply.
        const QByteArray sender = window->sender();
        window->close();
        createtomessage(sender);
    });
    connect(window, &PrivateMessageWindow::closing, &messages, &PrivateMessages::readingWindowClosed);
    keep(window);
    window->showAt(messages.readingPlace(screenSize()));
}

bool AccountWindows::eventFilter(QObject* watched, QEvent* event)
{
    // The message windows and the log end with the main window, as the program does.
    if (watched == m_owner && event->type() == QEvent::Close) {
        for (const QPointer<QWidget>& window : m_windows) {
            if (window)
                window->close();
        }
        m_chatlog->close();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace marlix
