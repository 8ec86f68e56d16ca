/*
 * Builds the game room panel: a heading row over a chat column and a players-and-games column. It
 * then hands the player list, games tree and room chat to shared helpers. After that it mirrors
 * LobbyState. roomViewChanged refreshes the name, games label, ladder button, alert box, picture
 * and visibility. labelsChanged refreshes the list heading and swaps the games tree for the
 * placeholder. alertCheckedChanged sets the box without echoing back. User actions go to
 * LobbyState (leave, alert) or the chat controller (ladder). The panel starts hidden until the
 * room view asks for it.
 */
#include "lobby/ui/GameRoomPanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "art/IconLists.h"
#include "lobby/ChatController.h"
#include "lobby/LobbyState.h"
#include "lobby/ui/ChatInput.h"
#include "lobby/ui/ChatView.h"
#include "lobby/ui/ChatWindows.h"
#include "lobby/ui/LobbyViews.h"
#include "platform/ObjectNames.h"
#include "widgets/Emphasis.h"
#include "widgets/Panels.h"
#include "widgets/ViewFonts.h"
#include "widgets/WidgetHelpers.h"

namespace marlix::ui {

namespace {

// One hint is shared by the box and its label, so hovering either shows the same tooltip.
constexpr const char* AlertHint = "Alert Me When a Player Enters this Lobby";

} // namespace

GameRoomPanel::GameRoomPanel(LobbyState& lobby, ChatController& chat, LobbyMenus& menus, const IconLists& icons,
                             QWidget* parent)
    : QWidget(parent), m_lobby(lobby), m_icons(icons)
{
    setObjectName(QStringLiteral("panel_gameroom"));
    // The panel paints its own background, so panels in the same place do not show through when it
    // is raised.
    setAutoFillBackground(true);
    label_gamename = named(new QLabel, "label_gamename");
    label_gamename->setTextFormat(Qt::PlainText);
    emphasise(label_gamename, 1.4);
    image_roomimage = named(new QLabel, "image_roomimage");
    image_roomimage->setFixedSize(32, 32);
    image_roomimage->setAlignment(Qt::AlignCenter);
    image_roomimage->setAccessibleName(QStringLiteral("Room picture"));
    checkbox_alert = named(new QCheckBox, "checkbox_alert");
    checkbox_alert->setToolTip(QLatin1String(AlertHint));
    Label6 = named(new QLabel(QStringLiteral("ALERT")), "Label6");
    Label6->setToolTip(QLatin1String(AlertHint));
    Label6->setBuddy(checkbox_alert);
    emphasise(Label6);
    button_ladder = named(new QPushButton(QStringLiteral("Ladder")), "button_ladder");
    // Hidden until a room view sets ladderVisible.
    button_ladder->hide();
    button_leavegameroom = named(new QPushButton(QStringLiteral("Leave")), "button_leavegameroom");
    button_leavegameroom->setToolTip(QStringLiteral("Back to the main lobby"));
    mainchat_gameroom = named(new ChatView, "mainchat_gameroom");
    mainchat_gameroom->setAccessibleName(QStringLiteral("Room chat"));
    mychat_gameroom = named(new ChatInput, "mychat_gameroom");
    mychat_gameroom->setAccessibleName(QStringLiteral("Room chat message"));
    label_gamelist = headingLabel("label_gamelist");
    listbox_gameroom = named(new LobbyListView, "listbox_gameroom");
    listbox_gameroom->setAccessibleName(QStringLiteral("Players in this room"));
    label_games = headingLabel("label_games");
    TreeView_gamelist = named(new LobbyTreeView, "TreeView_gamelist");
    TreeView_gamelist->setAccessibleName(QStringLiteral("Games in this room"));
    memo_empty = named(new QLabel(QStringLiteral("No games are hosted in this lobby right now.")), "memo_empty");
    memo_empty->setAlignment(Qt::AlignCenter);
    memo_empty->setWordWrap(true);
    memo_empty->setFrameShape(QFrame::StyledPanel);

    auto* heading = new QHBoxLayout;
    heading->addWidget(image_roomimage);
    heading->addWidget(label_gamename, 1);
    heading->addWidget(checkbox_alert);
    heading->addWidget(Label6);
    heading->addWidget(button_ladder);
    heading->addWidget(button_leavegameroom);
    auto* chatColumn = new QVBoxLayout;
    chatColumn->addWidget(mainchat_gameroom, 1);
    chatColumn->addWidget(mychat_gameroom);
    // Kept as a member so placeHostingControls can append to this column later.
    m_games = new QVBoxLayout;
    m_games->setSpacing(2);
    m_games->addWidget(label_gamelist);
    m_games->addWidget(listbox_gameroom, 1);
    m_games->addWidget(label_games);
    // The placeholder takes the games tree's place while no game is hosted.
    m_games->addWidget(TreeView_gamelist, 1);
    m_games->addWidget(memo_empty, 1);
    auto* body = new QHBoxLayout;
    // The chat column and the games column share extra width 3 to 2.
    body->addLayout(chatColumn, 3);
    body->addLayout(m_games, 2);
    auto* layout = new QVBoxLayout(this);
    // Flush with the status line above it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(heading);
    layout->addLayout(body, 1);
    // Hidden until showRoomView receives a view with panelVisible set.
    hide();

    attachPlayerList(listbox_gameroom, lobby, lobby.listbox_gameroom(), icons, menus);
    m_gameRows = attachGamesTree(TreeView_gamelist, lobby, icons);
    attachRoomChat(mainchat_gameroom, mychat_gameroom, chat);
    connect(&lobby, &LobbyState::roomViewChanged, this, &GameRoomPanel::showRoomView);
    connect(&lobby, &LobbyState::labelsChanged, this, &GameRoomPanel::showLabels);
    connect(&lobby, &LobbyState::alertCheckedChanged, this, &GameRoomPanel::showAlertChecked);
    connect(button_leavegameroom, &QPushButton::clicked, &lobby, &LobbyState::button_leavegameroomClick);
    // Only the user's changes (a click, a key, a screen reader's toggle) reach the lobby: the
    // lobby's own are shown with the box's signals blocked. A click on its label takes the box as
    // it stands.
    connect(checkbox_alert, &QCheckBox::toggled, &lobby, &LobbyState::Label6Click);
    // The label passes the box's current state without toggling it. A click on the label therefore
    // resends the setting instead of changing it.
    new ClickHook(Label6, [this] { m_lobby.Label6Click(checkbox_alert->isChecked()); });
    connect(button_ladder, &QPushButton::clicked, this, [this, &chat] {
        // Only a returned text replaces what is typed in the room input. An empty result leaves
        // the input alone.
        if (const std::optional<QString> text = chat.button_ladderClick())
            mychat_gameroom->setText(*text);
    });
    // Sets the heading and the tree-or-placeholder choice before the first signal. showRoomView is
    // not called, so the panel stays hidden.
    showLabels();
}

void GameRoomPanel::placeHostingControls(QWidget* controls)
{
    // Added after the placeholder with no stretch, so the controls sit at the bottom of the column
    // under whichever of the tree or the placeholder is shown.
    m_games->addWidget(controls);
}

void GameRoomPanel::applyViewFonts(const ViewFonts& fonts)
{
    marlix::applyViewFonts(fonts, {mainchat_gameroom}, {listbox_gameroom, TreeView_gamelist});
}

void GameRoomPanel::showRoomView()
{
    const RoomView& view = m_lobby.roomView();
    label_gamename->setText(view.gameName);
    label_games->setText(view.games);
    button_ladder->setVisible(view.ladderVisible);
    // Goes through the signal blocker, so showing the lobby's state never calls Label6Click back.
    showAlertChecked(view.alertChecked);
    // A negative roomImage means no picture, and the label is cleared. Any other value is an index
    // into gameIcon.
    if (view.roomImage < 0)
        image_roomimage->clear();
    else
        image_roomimage->setPixmap(QPixmap::fromImage(m_icons.gameIcon(view.roomImage)));
    setVisible(view.panelVisible);
    // In front of the lobby's panels and of the welcome, which share its place.
    if (view.panelVisible)
        raise();
}

void GameRoomPanel::showAlertChecked(bool checked)
{
    // The blocker restores the box's signals when it goes out of scope at the end of this
    // function.
    const QSignalBlocker quiet(checkbox_alert);
    checkbox_alert->setChecked(checked);
}

void GameRoomPanel::showLabels()
{
    label_gamelist->setText(m_lobby.gameListText());
    // Exactly one of the placeholder and the games tree is visible after this.
    const bool noGames = m_lobby.gamesPlaceholderVisible();
    memo_empty->setVisible(noGames);
    TreeView_gamelist->setVisible(!noGames);
}

} // namespace marlix::ui
