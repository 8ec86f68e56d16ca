/*
 * Builds the game panel's hosting controls for the frame to place, and keeps them in step with
 * GameHosting, together with the frame's status label and the invite items of the player menus. A
 * host click passes the lobby's current room to the controller. Each invite item sends the lobby's
 * target player and the game the view names. showView runs at construction, on each viewChanged of
 * the controller, on each roomViewChanged of the lobby and after attachMenus. It reads only the
 * view and sets visibility, the picture, the checks, the status line and the invite captions.
 */
#include "HostingWindows.h"

#include <algorithm>

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "games/GameHosting.h"
#include "games/IconLists.h"
#include "games/Invitations.h"
#include "games/ui/invitedform.h"
#include "lobby/LobbyState.h"
#include "lobby/ui/FormDrag.h"
#include "lobby/ui/LobbyMenus.h"
#include "platform/ObjectNames.h"

namespace marlix::ui {

namespace {

// Shown word for word in the floating help panel.
constexpr const char* HostingHelp = "Make sure that the image next to Host Game saying \"Assisted\". If it does not "
                                    "say Assisted then click the image until it does.";

} // namespace

HostingWindows::HostingWindows(GameHosting& hosting, Invitations& invitations, LobbyState& lobby, LobbyMenus& menus,
                               const IconLists& icons, QLabel* ingame, QWidget* mainWindow)
    : QObject(mainWindow), m_hosting(hosting), m_icons(icons), m_menus(menus), label_ingame(ingame)
{
    button_host = named(new QPushButton(QStringLiteral("HOST A GAME")), "button_host");
    button_private = named(new QPushButton(QStringLiteral("Make My Game Private")), "button_private");
    image_connection = named(new QToolButton, "image_connection");
    image_connection->setAutoRaise(true);
    // Checkable so that showView can set its checked state from view.assisted; a click still goes
    // to the controller.
    image_connection->setCheckable(true);
    image_connection->setIconSize(QSize(IconLists::kConnectionWidth, IconLists::kConnectionHeight));
    image_connection->setAccessibleName(QStringLiteral("Lobby Assisted Hosting"));
    button_cannothost = named(new QPushButton(QStringLiteral("Help - I Can't Host")), "button_cannothost");

    // The help panel floats over the main window and is dragged by its title.
    panel_hosting = named(new QFrame(mainWindow), "panel_hosting");
    panel_hosting->setFrameShape(QFrame::Panel);
    panel_hosting->setFrameShadow(QFrame::Raised);
    panel_hosting->setAutoFillBackground(true);
    auto* title = named(new QLabel(QStringLiteral("Hosting")), "label_hostingtitle");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setCursor(Qt::SizeAllCursor);
    title->setToolTip(QStringLiteral("Drag to move"));
    auto* text = named(new QLabel(QLatin1String(HostingHelp)), "label_hostinghelp");
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    button_Hosting = named(new QPushButton(QStringLiteral("Close")), "button_Hosting");
    auto* layout = new QVBoxLayout(panel_hosting);
    layout->addWidget(title);
    layout->addWidget(text, 1);
    layout->addWidget(button_Hosting, 0, Qt::AlignRight);
    panel_hosting->setAccessibleName(QStringLiteral("Hosting"));
    panel_hosting->resize(320, 150);
    // Hidden until the help button centres and shows it.
    panel_hosting->hide();
    new FormDrag(panel_hosting, title);

    invited = new TInvited(invitations, mainWindow);

    // The room is read when the button is clicked, not when it is wired.
    connect(button_host, &QPushButton::clicked, &hosting,
            [&hosting, &lobby] { hosting.button_hostClick(lobby.currentRoom()); });
    connect(button_private, &QPushButton::clicked, &hosting, &GameHosting::button_privateClick);
    connect(image_connection, &QToolButton::clicked, &hosting, &GameHosting::LobbyAssistedHosting1Click);
    // Centres the panel over its parent each time it opens. Example: a 1000 by 700 window and the
    // 320 by 150 panel give (340, 275); a smaller parent clamps to 0.
    connect(button_cannothost, &QPushButton::clicked, panel_hosting, [this] {
        const QSize room = panel_hosting->parentWidget()->size() - panel_hosting->size();
        panel_hosting->move(std::max(room.width() / 2, 0), std::max(room.height() / 2, 0));
        panel_hosting->show();
        panel_hosting->raise();
    });
    connect(button_Hosting, &QPushButton::clicked, panel_hosting, &QWidget::hide);
    // Both invite items do the same thing. The target player and the invite game are read at the
    // moment of the click, so they follow the current selection and view.
    for (QAction* item : {menus.InviteToJoin1, menus.invitetojoin2})
        connect(item, &QAction::triggered, &invitations, [&invitations, &hosting, &lobby] {
            invitations.inviteClick(lobby.targetPlayer(), hosting.view().inviteGame);
        });
    connect(&hosting, &GameHosting::viewChanged, this, &HostingWindows::showView);
    // Entering a room shows the switch as the setting has it.
    connect(&lobby, &LobbyState::roomViewChanged, this, &HostingWindows::showView);
    // The controls match the controller from the start, before any signal arrives.
    showView();
}

void HostingWindows::attachMenus(QAction* LobbyAssistedHosting1, QAction* RestoreSockets1)
{
    // Both actions are dereferenced, so neither may be null; until this call showView skips the
    // menu item.
    m_assistedItem = LobbyAssistedHosting1;
    m_assistedItem->setCheckable(true);
    connect(LobbyAssistedHosting1, &QAction::triggered, &m_hosting, &GameHosting::LobbyAssistedHosting1Click);
    connect(RestoreSockets1, &QAction::triggered, &m_hosting, &GameHosting::RestoreSockets1Click);
    // Gives the new item its check from the current view at once.
    showView();
}

void HostingWindows::showView()
{
    const HostingView& view = m_hosting.view();
    button_host->setVisible(view.hostShown);
    button_private->setVisible(view.privateShown);
    image_connection->setVisible(view.connectionImageShown);
    // Picture, check, tooltip and menu check are all set from view.assisted in this one pass.
    const int picture = view.assisted ? IconLists::AssistedHosting : IconLists::DirectHosting;
    image_connection->setIcon(QIcon(QPixmap::fromImage(m_icons.connectionImage(picture))));
    image_connection->setChecked(view.assisted);
    image_connection->setToolTip(view.assisted ? QStringLiteral("Assisted hosting: click for direct hosting")
                                               : QStringLiteral("Direct hosting: click for assisted hosting"));
    if (m_assistedItem)
        m_assistedItem->setChecked(view.assisted);
    label_ingame->setText(view.ingame);
    // Both invite items of the player menus get the same caption from the view.
    for (QAction* item : {m_menus.InviteToJoin1, m_menus.invitetojoin2})
        item->setText(view.inviteCaption);
}

} // namespace marlix::ui
