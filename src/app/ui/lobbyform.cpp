#include "lobbyform.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "app/ui/AccountWindows.h"
#include "app/ui/ConnectionInfoForm.h"
#include "app/ui/HelpWindows.h"
#include "app/ui/NoticeWindows.h"
#include "app/ui/WidgetPrompter.h"
#include "games/SelfUpdate.h"
#include "games/ui/GameWindows.h"
#include "games/ui/HostingPanel.h"
#include "lobby/ui/ChatInput.h"
#include "lobby/ui/ChatView.h"
#include "lobby/ui/ChatWindows.h"
#include "lobby/ui/LobbyViews.h"
#include "lobby/ui/NewsIndicator.h"
#include "lobby/ui/NewsWindows.h"
#include "platform/Cp1252.h"
#include "settings/ui/Optionsform.h"
#include "settings/ui/TrayWidgets.h"
#include "widgets/Emphasis.h"
#include "widgets/TabButton.h"
#include "widgets/WidgetHelpers.h"

namespace marlix {

namespace {

QWidget* panel(const char* name, QWidget* parent = nullptr)
{
    return named(new QWidget(parent), name);
}

// spokenName: what a screen reader announces for the pane, which shows no caption of its own.
ui::ChatView* chatPane(const char* name, const QString& spokenName)
{
    auto* pane = named(new ui::ChatView, name);
    pane->setAccessibleName(spokenName);
    return pane;
}

constexpr const char* AlertHint = "Alert Me When a Player Enters this Lobby";

// A list the window keeps out of sight: its model is a store of the session's. Never shown, but a
// screen reader's walk of the window finds it all the same.
void hiddenStore(const char* name, const QString& spokenName, QAbstractItemModel* model, QWidget* parent)
{
    auto* view = named(new QListView(parent), name);
    view->setAccessibleName(spokenName);
    view->hide();
    view->setModel(model);
}

constexpr const char* SelectHint = "Double-click a game in the list to enter its room.";

// The picture that points a player who just logged in at the room list.
QPixmap selectPicture()
{
    QPixmap picture(320, 120);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2f, 0x6f, 0xb7));
    const QPolygon arrow({QPoint(10, 60), QPoint(60, 20), QPoint(60, 42), QPoint(110, 42), QPoint(110, 78),
                          QPoint(60, 78), QPoint(60, 100)});
    painter.drawPolygon(arrow);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    QFont font = painter.font();
    font.setPointSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(120, 10, 195, 100), Qt::AlignVCenter | Qt::TextWordWrap, QLatin1String(SelectHint));
    return picture;
}

QToolButton* tabButton(const char* name, const QString& text, QButtonGroup* group)
{
    auto* button = named(new ui::TabButton, name);
    button->setText(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    group->addButton(button);
    return button;
}

// A row of tab buttons over a stack of panels: each button brings its panel to the front.
QWidget* tabbedPanels(const char* name, QStackedWidget* stack,
                      const std::vector<std::pair<QToolButton*, QWidget*>>& tabs)
{
    auto* container = panel(name);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    for (const auto& [button, page] : tabs) {
        row->addWidget(button);
        stack->addWidget(page);
        QObject::connect(button, &QToolButton::clicked, stack, [stack, page = page] { stack->setCurrentWidget(page); });
    }
    row->addStretch();
    tabs.front().first->setChecked(true);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(row);
    layout->addWidget(stack, 1);
    return container;
}

// A view filling its panel, under an optional heading.
QWidget* singleViewPanel(const char* name, QWidget* view, QLabel* heading = nullptr)
{
    auto* page = panel(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (heading)
        layout->addWidget(heading);
    layout->addWidget(view);
    return page;
}

QLabel* headingLabel(const char* name)
{
    auto* label = named(new QLabel, name);
    emphasise(label);
    return label;
}

// A command whose feature is not in this version yet: shown, so the menus read as they will,
// but greyed.

} // namespace

Tlobby::Tlobby(LobbyConfig config, Prompter* prompter, LoginBoxRunner runLoginBox, QWidget* parent)
    : QMainWindow(parent), m_ownPrompter(prompter ? nullptr : std::make_unique<WidgetPrompter>(this)),
      m_prompter(prompter ? prompter : m_ownPrompter.get()),
      m_runLoginBox(runLoginBox ? std::move(runLoginBox) : [](TfrmConnectionInfo& box) { return box.exec(); })
{
    setObjectName(QStringLiteral("lobby"));
    setWindowTitle(QLatin1String(Caption));
    setFont(QFont(QStringLiteral("Arial"), font().pointSize()));

    m_help = new Thelp(this);
    m_about = new TAbout(this);
    buildMenus();
    auto* central = panel("panel_client", this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(buildTopBar());
    auto* panelMain = panel("panel_main");
    auto* mainLayout = new QVBoxLayout(panelMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = named(new QSplitter(Qt::Horizontal), "Splitter1");
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(buildLeftSide());
    Splitter1->addWidget(buildRightSide());
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    mainLayout->addWidget(Splitter1);
    layout->addWidget(panelMain, 1);
    central->setMinimumSize(kMinClientWidth, kMinClientHeight);
    setCentralWidget(central);

    m_session = std::make_unique<LobbySession>(
        std::move(config),
        SessionPorts{*m_prompter, m_sound, [this](const LoginBoxContents& contents) { return openLoginBox(contents); },
                     [this](TVexaUser& record, bool editable) { return m_accounts->dlgInfo.Execute(record, editable); },
                     [](const QUrl& address) { QDesktopServices::openUrl(address); },
                     [this] {
                         UpdaterLaunch launch{QCoreApplication::applicationPid(), m_session->config().site,
                                              QFileInfo(m_session->settings().path()).path(),
                                              QCoreApplication::applicationFilePath(),
                                              QCoreApplication::arguments().mid(1)};
                         return startUpdater(QLatin1String(UpdaterResource), QCoreApplication::applicationDirPath(),
                                             launch.folder, launch);
                     }},
        nullptr, this);
    attachSession();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive || !isVisible())
            return;
        // The first activation is the window's own appearance, which the start already served.
        const bool first = !std::exchange(m_activatedBefore, true);
        if (first && std::exchange(m_startServed, true))
            return;
        FormActivate();
    });
    SetEnabledButtons(false);
}

Tlobby::~Tlobby() = default;

void Tlobby::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = named(bar->addMenu(QStringLiteral("File")), "File1");
    m_menuConnect = file->addAction(QStringLiteral("Connect"));
    m_menuConnect->setObjectName(QStringLiteral("Connect1"));
    m_menuDisconnect = file->addAction(QStringLiteral("Disconnect"));
    m_menuDisconnect->setObjectName(QStringLiteral("Disconnect1"));
    file->addSeparator();
    file->addAction(QStringLiteral("View Welcoming Message"), this, &Tlobby::showWelcome)
        ->setObjectName(QStringLiteral("ViewWelcomingMessage1"));
    m_menuLadderPage =
        named(file->addAction(QStringLiteral("Learn More About Ladder Games")), "LearnMoreAboutLadderGames1");
    file->addSeparator();
    file->addAction(QStringLiteral("Exit"), this, &QWidget::close)->setObjectName(QStringLiteral("Exit1"));

    QMenu* options = named(bar->addMenu(QStringLiteral("Options")), "Options1");
    m_menuSettings = named(options->addAction(QStringLiteral("Settings")), "OtherOptions1");
    m_menuSettings->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    options->addSeparator();
    m_menuClearChat = named(options->addAction(QStringLiteral("Clear Game Lobby Chat")), "ClearGameRoomChat1");
    m_menuClearChat->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    m_menuTurnOffChat = named(options->addAction(QStringLiteral("Turn Off Game Lobby Chat")), "TurnOffGameLobbyChat1");
    m_menuTurnOffChat->setCheckable(true);
    m_menuTurnOffPms =
        named(options->addAction(QStringLiteral("Turn Off Private Messages")), "TurnOffPrivateMessages1");
    options->addSeparator();
    m_menuViewPmLog = named(options->addAction(QStringLiteral("View Private Message Log")), "ViewPrivateMessageLog1");
    m_menuViewAlertList = named(options->addAction(QStringLiteral("View Alert List")), "ViewAlertList1");
    options->addSeparator();
    m_menuAssisted = named(options->addAction(QStringLiteral("Lobby Assisted Hosting")), "LobbyAssistedHosting1");

    QMenu* help = named(bar->addMenu(QStringLiteral("Help")), "Help1");
    QAction* helpAction = named(help->addAction(QStringLiteral("Help")), "Help2");
    helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    connect(helpAction, &QAction::triggered, this, [this] { m_help->showPage(Thelp::Overview); });
    m_menuRestoreSockets = named(help->addAction(QStringLiteral("Restore Socket")), "RestoreSockets1");
    help->addSeparator();
    connect(named(help->addAction(QStringLiteral("About")), "About1"), &QAction::triggered, m_about, &QWidget::show);
}

QWidget* Tlobby::buildTopBar()
{
    auto* bar = panel("panel_buttons");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    button_connect = named(new QPushButton(QStringLiteral("Connect")), "button_connect");
    button_disconnect = named(new QPushButton(QStringLiteral("Disconnect")), "button_disconnect");
    button_download = named(new QPushButton(QStringLiteral("Download Games")), "button_download");
    auto* help = named(new QPushButton(QStringLiteral("Help")), "button_help");
    connect(help, &QPushButton::clicked, this, [this] { m_help->showPage(Thelp::Overview); });
    button_mail = named(new MailButton, "button_mail");
    for (QWidget* button : {static_cast<QWidget*>(button_connect), static_cast<QWidget*>(button_disconnect),
                            static_cast<QWidget*>(button_download), static_cast<QWidget*>(help)})
        row->addWidget(button);
    row->addStretch();
    row->addWidget(button_mail);
    return bar;
}

QWidget* Tlobby::buildLeftSide()
{
    panel_leftside1 = panel("panel_leftside1");
    panel_leftside1->setMinimumWidth(kMinPanelLeftside1Width);
    Splitter2 = named(new QSplitter(Qt::Vertical), "Splitter2");
    Splitter2->setChildrenCollapsible(false);

    auto* upperTabs = new QButtonGroup(this);
    button_gameslist = tabButton("button_gameslist", QStringLiteral("Games"), upperTabs);
    lbsubjects = named(new ui::LobbyTreeView, "lbsubjects");
    lbsubjects->setAccessibleName(QStringLiteral("Games"));
    listbox_alerts = chatPane("listbox_alerts", QStringLiteral("Lobby Chat"));
    mychat = named(new ui::ChatInput, "mychat");
    mychat->setAccessibleName(QStringLiteral("Lobby Chat message"));
    auto* alerts = panel("panel_alerts");
    auto* alertsLayout = new QVBoxLayout(alerts);
    alertsLayout->setContentsMargins(0, 0, 0, 0);
    alertsLayout->addWidget(listbox_alerts, 1);
    alertsLayout->addWidget(mychat);
    tourneychat = chatPane("tourneychat", QStringLiteral("Tournament Announcements"));
    auto* tourneyTitle = headingLabel("label_tourney");
    tourneyTitle->setText(QStringLiteral("Tournament Announcements"));
    button_createannounce = named(new QPushButton(QStringLiteral("Announce a Tournament")), "button_createannounce");
    auto* tourneyPanel = singleViewPanel("panel_tourney", tourneychat, tourneyTitle);
    tourneyPanel->layout()->addWidget(button_createannounce);
    button_tourney = tabButton("button_tourney", QStringLiteral("Tourney"), upperTabs);
    auto* topStack = named(new QStackedWidget, "stack_top");
    panel_top = tabbedPanels("panel_top", topStack,
                             {{button_gameslist, singleViewPanel("panel_gameslist", lbsubjects)},
                              {button_tourney, tourneyPanel},
                              {tabButton("button_alerts", QStringLiteral("Lobby Chat"), upperTabs), alerts}});
    panel_top->setMinimumHeight(kMinPanelTopHeight);

    auto* lowerTabs = new QButtonGroup(this);
    button_lobbylist = tabButton("button_lobbylist", QStringLiteral("Online"), lowerTabs);
    lbnames = named(new ui::LobbyListView, "lbnames");
    listbox_friends = named(new ui::LobbyListView, "listbox_friends");
    listbox_ignored = named(new ui::LobbyListView, "listbox_ignored");
    label_playerslist = headingLabel("label_playerslist");
    label_friendslist = headingLabel("label_friendslist");
    label_ignorelist = headingLabel("label_ignorelist");
    // The headings count the players as well; a list tells its number of rows by itself.
    lbnames->setAccessibleName(QStringLiteral("Players Online"));
    listbox_friends->setAccessibleName(QStringLiteral("Friends List"));
    listbox_ignored->setAccessibleName(QStringLiteral("Ignored List"));
    auto* bottomStack = named(new QStackedWidget, "stack_bottom");
    auto* panel_bottom =
        tabbedPanels("panel_bottom", bottomStack,
                     {{button_lobbylist, singleViewPanel("panel_lobbylist", lbnames, label_playerslist)},
                      {tabButton("button_Friendslist", QStringLiteral("Friends"), lowerTabs),
                       singleViewPanel("panel_friendslist", listbox_friends, label_friendslist)},
                      {tabButton("button_ignorelist", QStringLiteral("Ignored"), lowerTabs),
                       singleViewPanel("panel_ignorelist", listbox_ignored, label_ignorelist)}});
    panel_bottom->setMinimumHeight(kMinPanelBottomHeight);

    Splitter2->addWidget(panel_top);
    Splitter2->addWidget(panel_bottom);
    // The upper pane keeps its height as the window grows; the lower one takes the rest.
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(panel_leftside1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter2);
    return panel_leftside1;
}

QWidget* Tlobby::buildRightSide()
{
    auto* rightSide = panel("panel_rightside");
    rightSide->setMinimumWidth(kMinPanelRightsideWidth);
    label_status = named(new QLabel, "label_status");
    emphasise(label_status);
    animated_news = named(new ui::NewsIndicator, "animated_news");

    // The panels lie on top of each other; the one shown in front is the one the user sees.
    auto* stack = panel("panel_stack");
    auto* stackLayout = new QGridLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->addWidget(buildGamePanel(), 0, 0);
    stackLayout->addWidget(buildGameRoomPanel(), 0, 0);
    stackLayout->addWidget(buildBeginningPanel(), 0, 0);
    panel_create = named(new QFrame(stack), "panel_create");
    static_cast<QFrame*>(panel_create)->setFrameShape(QFrame::StyledPanel);
    panel_create->setAutoFillBackground(true);
    panel_create->resize(320, 240);
    panel_create->hide();

    auto* layout = m_rightLayout = new QVBoxLayout(rightSide);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(label_status, 1);
    statusRow->addWidget(animated_news);
    layout->addLayout(statusRow);
    layout->addWidget(stack, 1);
    return rightSide;
}

QWidget* Tlobby::buildGamePanel()
{
    auto* panel_game = panel("panel_game");
    image_select = named(new QLabel, "image_select");
    image_select->setPixmap(selectPicture());
    image_select->setAccessibleName(QLatin1String(SelectHint));
    image_select->hide();
    panel_news = panel("panel_news");
    auto* newsLayout = new QVBoxLayout(panel_news);
    newsLayout->setContentsMargins(0, 0, 0, 0);
    auto* newsTitle = headingLabel("label_news");
    newsTitle->setText(QStringLiteral("CURRENT NEWS"));
    memo_news = chatPane("memo_news", QStringLiteral("Current news"));
    newsLayout->addWidget(newsTitle);
    newsLayout->addWidget(memo_news);
    panel_news->hide();
    auto* layout = new QVBoxLayout(panel_game);
    layout->addWidget(image_select, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(panel_news, 1);
    layout->addStretch();
    return panel_game;
}

QWidget* Tlobby::buildGameRoomPanel()
{
    panel_gameroom = panel("panel_gameroom");
    panel_gameroom->setAutoFillBackground(true);
    label_gamename = named(new QLabel, "label_gamename");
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
    button_ladder->hide();
    button_leavegameroom = named(new QPushButton(QStringLiteral("Leave")), "button_leavegameroom");
    button_leavegameroom->setToolTip(QStringLiteral("Back to the main lobby"));
    mainchat_gameroom = chatPane("mainchat_gameroom", QStringLiteral("Room chat"));
    mychat_gameroom = named(new ui::ChatInput, "mychat_gameroom");
    mychat_gameroom->setAccessibleName(QStringLiteral("Room chat message"));
    label_gamelist = headingLabel("label_gamelist");
    listbox_gameroom = named(new ui::LobbyListView, "listbox_gameroom");
    listbox_gameroom->setAccessibleName(QStringLiteral("Players in this room"));
    label_games = headingLabel("label_games");
    TreeView_gamelist = named(new ui::LobbyTreeView, "TreeView_gamelist");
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
    auto* chat = new QVBoxLayout;
    chat->addWidget(mainchat_gameroom, 1);
    chat->addWidget(mychat_gameroom);
    auto* games = new QVBoxLayout;
    games->setSpacing(2);
    games->addWidget(label_gamelist);
    games->addWidget(listbox_gameroom, 1);
    games->addWidget(label_games);
    // The placeholder takes the games tree's place while no game is hosted.
    games->addWidget(TreeView_gamelist, 1);
    games->addWidget(memo_empty, 1);
    m_hostingRow = games;
    auto* body = new QHBoxLayout;
    body->addLayout(chat, 3);
    body->addLayout(games, 2);
    auto* layout = new QVBoxLayout(panel_gameroom);
    // Flush with the status line above it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(heading);
    layout->addLayout(body, 1);
    panel_gameroom->hide();
    return panel_gameroom;
}

QWidget* Tlobby::buildBeginningPanel()
{
    panel_beginning = panel("panel_beginning");
    panel_beginning->setAutoFillBackground(true);
    auto* heading = new QLabel(QStringLiteral("Welcome to the The Lobby! "));
    emphasise(heading, 1.5);
    auto* text = named(new QTextBrowser, "memo_beginning");
    heading->setBuddy(text);
    text->setPlainText(QStringLiteral(
        "New here? Start by downloading the games you want to play: press \"Download Games\" at the top of the "
        "window.\n\n"
        "To enter a game's room, double-click its name in the list on the left. In the room you can host a game "
        "of your own or join a game that another player hosts.\n\n"
        "Please review the conduct agreement in the help file before you play."));
    auto* closeButton = named(new QPushButton(QStringLiteral("Close Welcome Message")), "button_closewelcome");
    connect(closeButton, &QPushButton::clicked, panel_beginning, &QWidget::hide);
    auto* conduct = named(new QPushButton(QStringLiteral("Read Conduct Agreement")), "button_conduct");
    connect(conduct, &QPushButton::clicked, this, [this] { m_help->showPage(Thelp::ConductAgreement); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton);
    buttons->addWidget(conduct);
    auto* layout = new QVBoxLayout(panel_beginning);
    layout->addWidget(heading);
    layout->addWidget(text, 1);
    layout->addLayout(buttons);
    panel_beginning->hide();
    return panel_beginning;
}

void Tlobby::attachSession()
{
    LoginController& login = m_session->login();
    LobbyState& lobby = m_session->lobby();
    GameCatalogue& catalogue = m_session->catalogue();
    auto* central = centralWidget();
    hiddenStore("Memo1", QStringLiteral("Game list"), &catalogue.Memo1(), central);
    PrivateMessages& messages = m_session->messages();
    hiddenStore("listbox_messages", QStringLiteral("Waiting messages"), &messages.listbox_messages(), central);
    hiddenStore("listbox_messagefrom", QStringLiteral("Senders of waiting messages"), &messages.listbox_messagefrom(),
                central);
    hiddenStore("listbox_favs", QStringLiteral("Favorite games"), &catalogue.listbox_favs(), central);

    connect(button_connect, &QPushButton::clicked, &login, &LoginController::button_connectClick);
    connect(m_menuConnect, &QAction::triggered, &login, &LoginController::button_connectClick);
    connect(button_disconnect, &QPushButton::clicked, m_session.get(), &LobbySession::button_disconnectClick);
    connect(m_menuDisconnect, &QAction::triggered, m_session.get(), &LobbySession::button_disconnectClick);
    connect(&login, &LoginController::statusChanged, label_status, &QLabel::setText);
    connect(&login, &LoginController::connectionStateChanged, this, &Tlobby::SetEnabledButtons);
    connect(&login, &LoginController::welcomeWanted, this, &Tlobby::showWelcome);
    connect(m_session.get(), &LobbySession::loggedIn, this, &Tlobby::showLoggedIn);
    OptionsController& options = m_session->optionsController();
    m_options = new TOptions(options, this);
    connect(m_menuSettings, &QAction::triggered, &options, &OptionsController::OtherOptions1Click);
    connect(&options, &OptionsController::viewFontsChanged, this, &Tlobby::applyViewFonts);
    connect(&options, &OptionsController::boundsWanted, this, &Tlobby::applyOptionBounds);
    connect(m_session.get(), &LobbySession::connectionClosed, this, &Tlobby::clearConnectionPanes);
    connect(&catalogue, &GameCatalogue::versionPaneChanged, m_help,
            [this, &catalogue] { m_help->setVersions(catalogue.versionPane().join(QLatin1Char('\n'))); });

    m_menus = std::make_unique<ui::LobbyMenus>(lobby, this);
    m_accounts = new AccountWindows(*m_session, *m_menus, *m_prompter, m_icons, this);
    m_accounts->attachMainMenu(m_menuTurnOffPms, m_menuViewPmLog);
    m_notices = new NoticeWindows(*m_session, *m_accounts, *this, *button_mail);
    m_notices->attachMainMenu(m_menuViewAlertList);
    connect(&lobby, &LobbyState::alertCheckedChanged, checkbox_alert, &QCheckBox::setChecked);
    ui::attachPlayerList(lbnames, lobby, lobby.lbnames(), m_icons, *m_menus);
    ui::attachPlayerList(listbox_gameroom, lobby, lobby.listbox_gameroom(), m_icons, *m_menus);
    ui::attachRoomsTree(lbsubjects, lobby, m_icons, *m_menus);
    ui::attachFriendsList(listbox_friends, lobby, m_icons, *m_menus);
    ui::attachIgnoreList(listbox_ignored, lobby, *m_menus);
    ui::attachChat({mainchat_gameroom, listbox_alerts, mychat_gameroom, mychat, m_menuClearChat, m_menuTurnOffChat},
                   m_session->chat());
    ui::attachNews({panel_news, memo_news, animated_news, tourneychat, button_tourney, button_gameslist,
                    button_createannounce, panel_create},
                   m_session->news());
    ui::attachModeration(*m_menus, lobby, m_session->moderation());
    connect(
        &m_session->optionsController(), &OptionsController::optionsChanged, m_menuTurnOffChat,
        [this](const OptionsState& changed) { m_menuTurnOffChat->setChecked(!changed.isOn(OptionSwitch::LobbyChat)); });

    connect(&lobby, &LobbyState::roomViewChanged, this, &Tlobby::showRoomView);
    connect(&lobby, &LobbyState::labelsChanged, this, &Tlobby::showLobbyLabels);
    for (QAbstractItemModel* list : {static_cast<QAbstractItemModel*>(&lobby.listbox_friends()),
                                     static_cast<QAbstractItemModel*>(&lobby.listbox_ignored())}) {
        connect(list, &QAbstractItemModel::rowsInserted, this, &Tlobby::showListCounts);
        connect(list, &QAbstractItemModel::rowsRemoved, this, &Tlobby::showListCounts);
        connect(list, &QAbstractItemModel::modelReset, this, &Tlobby::showListCounts);
    }
    connect(button_leavegameroom, &QPushButton::clicked, &lobby, &LobbyState::button_leavegameroomClick);
    // The box toggles before it tells; a click on its label takes the box as it stands.
    connect(checkbox_alert, &QCheckBox::clicked, &lobby, &LobbyState::Label6Click);
    new ClickHook(Label6, [this] { m_session->lobby().Label6Click(checkbox_alert->isChecked()); });
    attachGames();
    showLobbyLabels();
    showListCounts();
}

void Tlobby::attachGames()
{
    GameCatalogue& catalogue = m_session->catalogue();
    LobbyState& lobby = m_session->lobby();
    m_games = new ui::GameWindows(catalogue, m_session->downloads(), m_session->lobbyUpdate(), m_icons, this);
    connect(button_download, &QPushButton::clicked, this, [this] { m_games->button_downloadClick(button_download); });
    connect(m_menus->ViewGameDescription1, &QAction::triggered, &catalogue,
            [&catalogue, &lobby] { catalogue.ViewGameDescription1Click(lobby.roomTarget()); });
    connect(m_menus->menu_favs, &QAction::triggered, &catalogue,
            [&catalogue, &lobby] { catalogue.menu_favsClick(lobby.roomTarget()); });
    connect(&catalogue, &GameCatalogue::catalogueLoaded, lbsubjects, &QAbstractItemView::scrollToTop);
    hiddenStore("listbox_downloaded", QStringLiteral("Downloaded files"), &m_session->downloads().listbox_downloaded(),
                centralWidget());
    static_cast<QBoxLayout*>(panel_beginning->layout())->insertWidget(1, m_games->featuredPanel());
    static_cast<QBoxLayout*>(panel_news->parentWidget()->layout())->insertWidget(1, m_games->updatePanel());
    connect(&m_session->lobbyUpdate(), &LobbyUpdate::panelChanged, panel_news, [this](bool, bool hideNews) {
        if (hideNews)
            panel_news->hide();
    });
    connect(m_session.get(), &LobbySession::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
    catalogue.getfeaturedimage(QDate::currentDate());

    GameHosting& hosting = m_session->hosting();
    Invitations& invitations = m_session->invitations();
    m_hosting = new ui::HostingPanel(hosting, invitations, m_icons, this);
    m_hosting->attachMenus(m_menuAssisted, m_menuRestoreSockets);
    m_hostingRow->addWidget(m_hosting);
    m_rightLayout->insertWidget(1, m_hosting->label_ingame);
    ui::GameRows* gameRows = ui::attachGamesTree(TreeView_gamelist, lobby, m_icons);
    connect(gameRows, &ui::GameRows::gamePressed, &hosting, &GameHosting::TreeView_gamelistMouseDown);
    connect(gameRows, &ui::GameRows::gameActivated, &hosting, &GameHosting::TreeView_gamelistDblClick);
    connect(gameRows, &ui::GameRows::gameMenuRequested, m_hosting,
            [this](const QByteArray&, const QPoint& global) { m_hosting->showJoinMenu(global); });
    connect(m_hosting, &ui::HostingPanel::hostRequested, &hosting,
            [&hosting, &lobby] { hosting.button_hostClick(lobby.currentRoom()); });
    connect(&lobby, &LobbyState::roomViewChanged, m_hosting, &ui::HostingPanel::showView);
    connect(
        m_menus.get(), &ui::LobbyMenus::inviteRequested, &invitations,
        [&invitations, &hosting](const QByteArray& name) { invitations.inviteClick(name, hosting.view().inviteGame); });
    const auto showInviteCaption = [this, &hosting] { m_menus->setInviteCaption(hosting.view().inviteCaption); };
    connect(&hosting, &GameHosting::viewChanged, m_menus.get(), showInviteCaption);
    showInviteCaption();
    connect(m_menuLadderPage, &QAction::triggered, &catalogue, &GameCatalogue::LearnMoreAboutLadderGames1Click);
    connect(button_ladder, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> text = m_session->chat().button_ladderClick())
            mychat_gameroom->setText(*text);
    });
}

void Tlobby::showRoomView()
{
    const RoomView& view = m_session->lobby().roomView();
    label_status->setText(view.status);
    label_gamename->setText(view.gameName);
    label_games->setText(view.games);
    button_ladder->setVisible(view.ladderVisible);
    checkbox_alert->setChecked(view.alertChecked);
    if (view.roomImage < 0)
        image_roomimage->clear();
    else
        image_roomimage->setPixmap(QPixmap::fromImage(m_icons.gameIcon(view.roomImage)));
    panel_gameroom->setVisible(view.panelVisible);
    // In front of the lobby's panels and of the welcome, which share its place.
    if (view.panelVisible)
        panel_gameroom->raise();
}

void Tlobby::showLobbyLabels()
{
    const LobbyState& lobby = m_session->lobby();
    label_playerslist->setText(lobby.playersOnlineText());
    label_gamelist->setText(lobby.gameListText());
    const bool noGames = lobby.gamesPlaceholderVisible();
    memo_empty->setVisible(noGames);
    TreeView_gamelist->setVisible(!noGames);
}

void Tlobby::showListCounts()
{
    const LobbyState& lobby = m_session->lobby();
    label_friendslist->setText(lobby.friendsListText());
    label_ignorelist->setText(lobby.ignoredListText());
}

void Tlobby::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
    // Right after the main window appears, the login box opens over it, unless the window system's
    // activation of the new window came first and opened it already.
    QTimer::singleShot(0, this, [this] {
        if (!std::exchange(m_startServed, true))
            FormActivate();
    });
}

void Tlobby::FormShow()
{
    // The window's smallest size comes from its layout; it must be known before bounds are set.
    if (QLayout* windowLayout = layout())
        windowLayout->activate();
    const QRect screenBounds = screen()->geometry();
    setOuterBounds(startingBounds(screenBounds));
    applyLayout(m_session->settings().RestoreFormPositionGlobal());
    setOuterBounds(formShowBounds(frameGeometry(), screenBounds, sizingFrame()));
}

void Tlobby::applyLayout(const WindowLayout& saved)
{
    // Bounds that cannot be a rectangle lie on no screen: the starting bounds stay.
    if (saved.boundsFit())
        setOuterBounds(saved.bounds());
    if (QLayout* windowLayout = layout())
        windowLayout->activate();
    // A splitter scales sizes that do not add up to its room; these do, so they are taken as given.
    const int leftRoom = Splitter2->height() - Splitter2->handleWidth();
    Splitter2->setSizes({saved.panelTop, std::max(leftRoom - saved.panelTop, kMinPanelBottomHeight)});
    const int mainRoom = Splitter1->width() - Splitter1->handleWidth();
    Splitter1->setSizes({saved.panelLeftside1, std::max(mainRoom - saved.panelLeftside1, 1)});
    panel_create->move(saved.panelCreateLeft, saved.panelCreateTop);
}

WindowLayout Tlobby::currentLayout() const
{
    WindowLayout layout;
    layout.setBounds(frameGeometry());
    layout.panelTop = panel_top->height();
    layout.panelLeftside1 = panel_leftside1->width();
    layout.panelCreateTop = panel_create->y();
    layout.panelCreateLeft = panel_create->x();
    return layout;
}

void Tlobby::setOuterBounds(const QRect& bounds)
{
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    setGeometry(bounds.marginsRemoved(frame));
    m_boundsAwaitingFrame = frame.isNull() ? std::optional<QRect>(bounds) : std::nullopt;
}

QSize Tlobby::sizingFrame() const
{
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    return {frame.left(), frame.bottom()};
}

void Tlobby::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // A window manager adds its frame only once the window is on the screen; the saved bounds are
    // outer bounds, so they are applied again then, or the window would grow by a frame each run.
    if (m_boundsAwaitingFrame && windowHandle() && !windowHandle()->frameMargins().isNull()) {
        const QRect bounds = *std::exchange(m_boundsAwaitingFrame, std::nullopt);
        setOuterBounds(bounds);
    }
}

void Tlobby::closeEvent(QCloseEvent* event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

void Tlobby::FormClose()
{
    m_session->FormClose(currentLayout());
}

void Tlobby::SetEnabledButtons(bool active)
{
    button_connect->setEnabled(!active);
    button_disconnect->setEnabled(active);
    button_download->setEnabled(active);
    m_menuConnect->setEnabled(!active);
    m_menuDisconnect->setEnabled(active);
}

void Tlobby::FormActivate()
{
    // Nor over another modal box.
    if (QApplication::activeModalWidget())
        return;
    m_session->login().FormActivate();
}

void Tlobby::showWelcome()
{
    panel_beginning->show();
    panel_beginning->raise();
}

std::optional<LoginAnswer> Tlobby::openLoginBox(const LoginBoxContents& contents)
{
    const LobbyConfig& config = m_session->config();
    TfrmConnectionInfo box(contents.hostAddress, config.otherHosts, this);
    box.setUserId(contents.userId);
    box.setPassword(contents.password);
    box.setSavePassword(contents.savePassword);
    box.setNewUserDialog(&m_accounts->dlgNewUser);
    if (m_runLoginBox(box) != QDialog::Accepted)
        return std::nullopt;
    return LoginAnswer{box.userId(),      box.password(), box.savePassword(),
                       box.hostAddress(), box.newAccount, box.newAccountRecord};
}

void Tlobby::showLoggedIn()
{
    button_gameslist->click();
    button_lobbylist->click();
    image_select->show();
}

void Tlobby::applyViewFonts(const ViewFonts& fonts)
{
    const QList<QWidget*> chatPanes{mainchat_gameroom, tourneychat};
    const QList<QWidget*> infoBoxes{listbox_friends,   lbsubjects, lbnames,       listbox_gameroom,
                                    TreeView_gamelist, memo_news,  listbox_alerts};
    const auto change = [](const QList<QWidget*>& views, const auto& adjust) {
        for (QWidget* view : views) {
            QFont font = view->font();
            adjust(font);
            view->setFont(font);
        }
    };
    if (!fonts.family.isEmpty()) {
        const QString family = fromCp1252(fonts.family);
        const auto setFamily = [&family](QFont& font) { font.setFamily(family); };
        change(chatPanes, setFamily);
        change(infoBoxes, setFamily);
    }
    if (fonts.chatSize)
        change(chatPanes, [size = *fonts.chatSize](QFont& font) { font.setPointSize(size); });
    if (fonts.boxSize)
        change(infoBoxes, [size = *fonts.boxSize](QFont& font) { font.setPointSize(size); });
}

void Tlobby::applyOptionBounds(const QRect& bounds, std::optional<int> panelTop, std::optional<int> panelLeftside1)
{
    WindowLayout layout = currentLayout();
    layout.setBounds(bounds);
    layout.panelTop = panelTop.value_or(layout.panelTop);
    layout.panelLeftside1 = panelLeftside1.value_or(layout.panelLeftside1);
    applyLayout(layout);
}

void Tlobby::clearConnectionPanes()
{
    m_session->news().tourneychat().clear();
    panel_news->hide();
    mychat_gameroom->clear();
}

} // namespace marlix
