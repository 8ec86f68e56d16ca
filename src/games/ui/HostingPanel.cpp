/*
 * Builds the game room's row of hosting controls, plus the widgets hosting keeps beside it, and
 * keeps them in step with GameHosting. Clicks go straight to the controller's handlers, except
 * HOST A GAME, which only emits hostRequested. showView runs at construction, on each viewChanged
 * and after attachMenus. It reads the view and the assisted setting, then sets visibility, the
 * switch picture and check, the menu item's check and the in-game line. The help panel is a child
 * of the main window and is centred over it each time it opens. The join menu opens only when the
 * controller returns a caption.
 */
#include "HostingPanel.h"

#include <algorithm>

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "art/IconLists.h"
#include "games/GameHosting.h"
#include "games/Invitations.h"
#include "games/ui/invitedform.h"
#include "platform/ObjectNames.h"
#include "widgets/FormDrag.h"
#include "widgets/SwitchButton.h"

namespace marlix::ui {

namespace {

// Shown word for word in the floating help panel.
constexpr const char* HostingHelp = "Make sure that the image next to Host Game saying \"Assisted\". If it does not "
                                    "say Assisted then click the image until it does.";

} // namespace

HostingPanel::HostingPanel(GameHosting& hosting, Invitations& invitations, const IconLists& icons, QWidget* mainWindow)
    : m_hosting(hosting), m_icons(icons)
{
    setObjectName(QStringLiteral("panel_hostingcontrols"));
    label_ingame = named(new QLabel, "label_ingame");
    // The game's name is the host's own text.
    label_ingame->setTextFormat(Qt::PlainText);
    button_host = named(new QPushButton(QStringLiteral("HOST A GAME")), "button_host");
    button_private = named(new QPushButton(QStringLiteral("Make My Game Private")), "button_private");
    button_cancelgame = named(new QPushButton(QStringLiteral("Cancel Game")), "button_cancelgame");
    // The picture tells the setting; a click (or a screen reader's toggle) asks hosting to turn it.
    image_connection = named(new SwitchButton, "image_connection");
    image_connection->setAutoRaise(true);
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
    // The size-all cursor and the tooltip mark the title as the handle that FormDrag below moves
    // the panel by.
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
    // Starting size; the centring done by the help button uses the panel's current size.
    panel_hosting->resize(320, 150);
    panel_hosting->hide();
    // Dragging the title label moves the panel.
    new FormDrag(panel_hosting, title);

    // The invitation window belongs to the main window, not to this row.
    invited = new TInvited(invitations, mainWindow);
    // The menu has a single item, and showJoinMenu sets its text each time before it opens.
    popup_joingame = named(new QMenu(this), "popup_joingame");
    JoinGame1 = named(popup_joingame->addAction(QStringLiteral("Join")), "JoinGame1");

    // Only the buttons and the switch go in the row; label_ingame, the help panel and the
    // invitation window are left for the frame.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button_host);
    row->addWidget(button_private);
    row->addWidget(button_cancelgame);
    row->addWidget(image_connection);
    row->addStretch();
    row->addWidget(button_cannothost);

    connect(button_host, &QPushButton::clicked, this, &HostingPanel::hostRequested);
    connect(button_private, &QPushButton::clicked, &hosting, &GameHosting::button_privateClick);
    connect(button_cancelgame, &QPushButton::clicked, &hosting, &GameHosting::cancelClick);
    connect(image_connection, &QToolButton::clicked, &hosting, &GameHosting::LobbyAssistedHosting1Click);
    // The panel is centred over its parent each time it opens, so a position set by dragging lasts
    // only until the next open. Example: a 1000 by 700 window and the 320 by 150 panel leave 680
    // by 550, which puts the panel at (340, 275). When the parent is smaller than the panel, the
    // position clamps to 0.
    connect(button_cannothost, &QPushButton::clicked, panel_hosting, [this] {
        const QSize room = panel_hosting->parentWidget()->size() - panel_hosting->size();
        panel_hosting->move(std::max(room.width() / 2, 0), std::max(room.height() / 2, 0));
        panel_hosting->show();
        panel_hosting->raise();
    });
    connect(button_Hosting, &QPushButton::clicked, panel_hosting, &QWidget::hide);
    connect(JoinGame1, &QAction::triggered, &hosting, &GameHosting::JoinGame1Click);
    connect(&hosting, &GameHosting::viewChanged, this, &HostingPanel::showView);
    // The controls show the controller's view from the start, before any viewChanged arrives.
    showView();
}

void HostingPanel::attachMenus(QAction* LobbyAssistedHosting1, QAction* RestoreSockets1)
{
    // Both actions are dereferenced, so neither may be null. Until this call m_assistedItem is
    // null and showView skips it.
    m_assistedItem = LobbyAssistedHosting1;
    m_assistedItem->setCheckable(true);
    // The menu item and the picture call the same handler. The item's check is then set from the
    // controller's setting in showView.
    connect(LobbyAssistedHosting1, &QAction::triggered, &m_hosting, &GameHosting::LobbyAssistedHosting1Click);
    connect(RestoreSockets1, &QAction::triggered, &m_hosting, &GameHosting::RestoreSockets1Click);
    // Gives the new item its check at once, without waiting for a viewChanged.
    showView();
}

void HostingPanel::showJoinMenu(const QPoint& globalPosition)
{
    // No caption means no menu at all. Otherwise the caption replaces the item's text, and the
    // menu opens at the given global point.
    if (const std::optional<QString> caption = m_hosting.TreeView_gamelistContextPopup()) {
        JoinGame1->setText(*caption);
        popup_joingame->popup(globalPosition);
    }
}

void HostingPanel::showView()
{
    const HostingView& view = m_hosting.view();
    button_host->setVisible(view.hostShown);
    button_private->setVisible(view.privateShown);
    button_cancelgame->setVisible(view.cancelShown);
    image_connection->setVisible(view.connectionImageShown);
    // The setting comes from assisted(), not from the view. The picture, check, tooltip and menu
    // item are all set from it in this one pass.
    const bool assisted = m_hosting.assisted();
    const int picture = assisted ? IconLists::AssistedHosting : IconLists::DirectHosting;
    image_connection->setIcon(QIcon(QPixmap::fromImage(m_icons.connectionImage(picture))));
    image_connection->setChecked(assisted);
    image_connection->setToolTip(assisted ? QStringLiteral("Assisted hosting: click for direct hosting")
                                          : QStringLiteral("Direct hosting: click for assisted hosting"));
    // Before attachMenus there is no menu item to update.
    if (m_assistedItem)
        m_assistedItem->setChecked(assisted);
    // label_ingame is set to PlainText, so the game name from the view is shown as written.
    label_ingame->setText(view.ingame);
}

} // namespace marlix::ui
