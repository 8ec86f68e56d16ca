#include "lobbyform.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/ui/AccountWindows.h"
#include "app/ui/ConnectionInfoForm.h"
#include "app/ui/HelpWindows.h"
#include "app/ui/LobbyPanels.h"
#include "app/ui/NoticeWindows.h"
#include "app/ui/WidgetPrompter.h"
#include "games/SelfUpdate.h"
#include "games/ui/GameWindows.h"
#include "games/ui/HostingPanel.h"
#include "lobby/ui/ChatView.h"
#include "lobby/ui/GameRoomPanel.h"
#include "lobby/ui/LobbyTreeView.h"
#include "lobby/ui/LobbyViews.h"
#include "lobby/ui/NewsIndicator.h"
#include "lobby/ui/NewsWindows.h"
#include "lobby/ui/SidePanel.h"
#include "platform/ObjectNames.h"
#include "settings/ui/Optionsform.h"
#include "widgets/Emphasis.h"
#include "widgets/Panels.h"

namespace marlix {

namespace {

// A list the window keeps out of sight: its model is a store of the session's. Never shown, but a
// screen reader's walk of the window finds it all the same.
void hiddenStore(const char* name, const QString& spokenName, QAbstractItemModel* model, QWidget* parent)
{
    auto* view = named(new QListView(parent), name);
    view->setAccessibleName(spokenName);
    view->hide();
    view->setModel(model);
}

} // namespace

Tlobby::Tlobby(LobbyConfig config, Prompter* prompter, LoginBoxRunner runLoginBox, QWidget* parent)
    : QMainWindow(parent), m_ownPrompter(prompter ? nullptr : std::make_unique<WidgetPrompter>(this)),
      m_prompter(prompter ? prompter : m_ownPrompter.get()),
      m_runLoginBox(runLoginBox ? std::move(runLoginBox) : [](TfrmConnectionInfo& box) { return box.exec(); })
{
    setObjectName(QStringLiteral("lobby"));
    setWindowTitle(QLatin1String(Caption));
    setFont(QFont(QStringLiteral("Arial"), font().pointSize()));

    SessionPorts ports{*m_prompter, m_sound};
    ports.runLoginBox = [this](const LoginBoxContents& contents) { return openLoginBox(contents); };
    ports.runProfile = [this](TVexaUser& record, bool editable) {
        return m_accounts->dlgInfo.Execute(record, editable);
    };
    ports.openUrl = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    ports.startUpdater = [this] {
        UpdaterLaunch launch{QCoreApplication::applicationPid(), m_session->config().site,
                             QFileInfo(m_session->settings().path()).path(), QCoreApplication::applicationFilePath(),
                             QCoreApplication::arguments().mid(1)};
        return startUpdater(QLatin1String(UpdaterResource), QCoreApplication::applicationDirPath(), launch.folder,
                            launch);
    };
    m_session = std::make_unique<LobbySession>(std::move(config), ports, nullptr, this);
    m_help = new Thelp(this);
    m_about = new TAbout(m_session->config().version, this);
    m_menus = std::make_unique<ui::LobbyMenus>(m_session->lobby(), this);
    buildMenus();
    buildPanels();
    attachSession();
    attachGames();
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

void Tlobby::buildPanels()
{
    LobbySession& session = *m_session;
    m_buttons = new ButtonBar(session);
    m_side = new ui::SidePanel(session.lobby(), session.chat(), session.news(), *m_menus, m_icons);
    m_gameRoom = new ui::GameRoomPanel(session.lobby(), session.chat(), *m_menus, m_icons);
    m_news = new ui::NewsPanel(session.news());
    m_games = new ui::GameWindows(session.catalogue(), session.downloads(), session.lobbyUpdate(), m_icons, this);
    m_hosting = new ui::HostingPanel(session.hosting(), session.invitations(), m_icons, this);
    m_gameRoom->placeHostingControls(m_hosting);
    // Links open from the news and the tournament announcements as they do from the chat.
    for (ui::ChatView* pane : {m_news->memo_news, m_side->tourney->tourneychat})
        connect(pane, &ui::ChatView::linkActivated, &session.chat(), &ChatController::linkClick);
    m_gamePanel = new GamePanel(m_games->updatePanel());
    m_welcome = new WelcomePanel(m_games->featuredPanel());
    label_status = named(new QLabel, "label_status");
    // Room greetings carry the room's name as the server gave it.
    label_status->setTextFormat(Qt::PlainText);
    emphasise(label_status);

    // The panels lie on top of each other; the one shown in front is the one the user sees. News
    // comes to the front wherever the user is, so it is a panel of the stack, not of one page.
    auto* stack = panel("panel_stack");
    auto* stackLayout = new QGridLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* page : std::initializer_list<QWidget*>{m_gamePanel, m_gameRoom, m_welcome, m_news})
        stackLayout->addWidget(page, 0, 0);
    m_announcement = new ui::AnnouncementPanel(session.news(), stack);

    auto* rightSide = panel("panel_rightside");
    rightSide->setMinimumWidth(kMinPanelRightsideWidth);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(label_status, 1);
    statusRow->addWidget(m_news->animated_news);
    auto* right = new QVBoxLayout(rightSide);
    right->setContentsMargins(0, 0, 0, 0);
    right->addLayout(statusRow);
    right->addWidget(m_hosting->label_ingame);
    right->addWidget(stack, 1);

    Splitter1 = named(new QSplitter(Qt::Horizontal), "Splitter1");
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(m_side);
    Splitter1->addWidget(rightSide);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    auto* panelMain = panel("panel_main");
    auto* mainLayout = new QVBoxLayout(panelMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(Splitter1);
    auto* central = panel("panel_client", this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_buttons);
    layout->addWidget(panelMain, 1);
    central->setMinimumSize(kMinClientWidth, kMinClientHeight);
    setCentralWidget(central);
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
    hiddenStore("listbox_downloaded", QStringLiteral("Downloaded files"), &m_session->downloads().listbox_downloaded(),
                central);

    connect(m_menuConnect, &QAction::triggered, &login, &LoginController::button_connectClick);
    connect(m_menuDisconnect, &QAction::triggered, m_session.get(), &LobbySession::button_disconnectClick);
    connect(m_buttons->button_help, &QPushButton::clicked, this, [this] { m_help->showPage(Thelp::Overview); });
    connect(m_welcome, &WelcomePanel::conductWanted, this, [this] { m_help->showPage(Thelp::ConductAgreement); });
    connect(&login, &LoginController::statusChanged, label_status, &QLabel::setText);
    connect(&lobby, &LobbyState::roomViewChanged, label_status,
            [this, &lobby] { label_status->setText(lobby.roomView().status); });
    connect(&login, &LoginController::connectionStateChanged, this, &Tlobby::SetEnabledButtons);
    connect(&login, &LoginController::welcomeWanted, this, &Tlobby::showWelcome);
    connect(m_session.get(), &LobbySession::loggedIn, this, &Tlobby::showLoggedIn);
    OptionsController& options = m_session->optionsController();
    m_options = new TOptions(options, this);
    connect(m_menuSettings, &QAction::triggered, &options, &OptionsController::OtherOptions1Click);
    connect(&options, &OptionsController::viewFontsChanged, this, &Tlobby::applyViewFonts);
    connect(&options, &OptionsController::boundsWanted, this, &Tlobby::applyOptionBounds);
    connect(&catalogue, &GameCatalogue::versionPaneChanged, m_help,
            [this, &catalogue] { m_help->setVersions(catalogue.versionPane().join(QLatin1Char('\n'))); });

    m_accounts = new AccountWindows(*m_session, *m_menus, *m_prompter, m_icons, this);
    m_accounts->attachMainMenu(m_menuTurnOffPms, m_menuViewPmLog);
    m_notices = new NoticeWindows(*m_session, *m_accounts, *this, *m_buttons->button_mail);
    m_notices->attachMainMenu(m_menuViewAlertList);
    ChatController& chat = m_session->chat();
    connect(m_menuClearChat, &QAction::triggered, &chat, &ChatController::ClearGameRoomChat1Click);
    connect(m_menuTurnOffChat, &QAction::triggered, &chat, &ChatController::TurnOffGameLobbyChat1Click);
    const auto showChatOff = [this](const OptionsState& changed) {
        m_menuTurnOffChat->setChecked(!changed.isOn(OptionSwitch::LobbyChat));
    };
    connect(&options, &OptionsController::optionsChanged, m_menuTurnOffChat, showChatOff);
    showChatOff(options.options());
    ui::attachModeration(*m_menus, lobby, m_session->moderation());
}

// The games' part of the lobby: the download menu, the room menu's game items, the featured game,
// and hosting and joining from the game room.
void Tlobby::attachGames()
{
    GameCatalogue& catalogue = m_session->catalogue();
    LobbyState& lobby = m_session->lobby();
    connect(m_buttons->button_download, &QPushButton::clicked, this,
            [this] { m_games->button_downloadClick(m_buttons->button_download); });
    connect(m_menus->ViewGameDescription1, &QAction::triggered, &catalogue,
            [&catalogue, &lobby] { catalogue.ViewGameDescription1Click(lobby.roomTarget()); });
    connect(m_menus->menu_favs, &QAction::triggered, &catalogue,
            [&catalogue, &lobby] { catalogue.menu_favsClick(lobby.roomTarget()); });
    connect(&catalogue, &GameCatalogue::catalogueLoaded, m_side->lbsubjects, &QAbstractItemView::scrollToTop);
    connect(m_session.get(), &LobbySession::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
    catalogue.getfeaturedimage(QDate::currentDate());
    connect(m_menuLadderPage, &QAction::triggered, &catalogue, &GameCatalogue::LearnMoreAboutLadderGames1Click);

    GameHosting& hosting = m_session->hosting();
    Invitations& invitations = m_session->invitations();
    m_hosting->attachMenus(m_menuAssisted, m_menuRestoreSockets);
    ui::GameRows* gameRows = m_gameRoom->gameRows();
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
}

void Tlobby::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The window system tells the width of its frame only once the window is on the screen.
    windowHandle()->installEventFilter(this);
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
    QSplitter* Splitter2 = m_side->Splitter2;
    const int leftRoom = Splitter2->height() - Splitter2->handleWidth();
    Splitter2->setSizes({saved.panelTop, std::max(leftRoom - saved.panelTop, kMinPanelBottomHeight)});
    const int mainRoom = Splitter1->width() - Splitter1->handleWidth();
    Splitter1->setSizes({saved.panelLeftside1, std::max(mainRoom - saved.panelLeftside1, 1)});
    m_announcement->move(saved.panelCreateLeft, saved.panelCreateTop);
}

WindowLayout Tlobby::currentLayout() const
{
    WindowLayout layout;
    layout.setBounds(frameGeometry());
    layout.panelTop = m_side->panel_top->height();
    layout.panelLeftside1 = m_side->width();
    layout.panelCreateTop = m_announcement->y();
    layout.panelCreateLeft = m_announcement->x();
    return layout;
}

void Tlobby::setOuterBounds(const QRect& bounds)
{
    if (!m_framed)
        m_boundsAwaitingFrame = bounds;
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    setGeometry(bounds.marginsRemoved(frame));
}

QSize Tlobby::sizingFrame() const
{
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    return {frame.left(), frame.bottom()};
}

bool Tlobby::eventFilter(QObject* watched, QEvent* event)
{
    // A window manager frames the window before it is first exposed, after the bounds were set: the
    // saved bounds are the frame's, so they are applied again with the frame now known, or the title
    // bar would lie above them and the window would grow by a frame at every start.
    if (watched == windowHandle() && event->type() == QEvent::Expose && !m_framed && windowHandle()->isExposed()) {
        m_framed = true;
        if (const std::optional<QRect> bounds = std::exchange(m_boundsAwaitingFrame, std::nullopt))
            setOuterBounds(*bounds);
    }
    return QMainWindow::eventFilter(watched, event);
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
    m_buttons->setConnected(active);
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
    m_welcome->show();
    m_welcome->raise();
}

std::optional<LoginAnswer> Tlobby::openLoginBox(const LoginBoxContents& contents)
{
    const LobbyConfig& config = m_session->config();
    TfrmConnectionInfo box(contents.hostAddress, config.otherHosts, this);
    box.setUserId(contents.userId);
    box.setPassword(contents.password);
    box.setSavePassword(contents.savePassword);
    box.setTls(contents.tls);
    box.setRecentServers(contents.recentServers);
    box.setNewUserDialog(&m_accounts->dlgNewUser);
    if (contents.refusedAccount) {
        box.newAccount = true;
        box.newAccountRecord = *contents.refusedAccount;
        // Opened again at once, so the user mends what the server refused.
        box.button_createaccountClick();
    }
    if (m_runLoginBox(box) != QDialog::Accepted)
        return std::nullopt;
    return LoginAnswer{box.userId(),   box.password(),       box.savePassword(), box.hostAddress(),
                       box.newAccount, box.newAccountRecord, box.tls()};
}

void Tlobby::showLoggedIn()
{
    m_side->showFirstTabs();
    m_gamePanel->image_select->show();
}

void Tlobby::applyViewFonts(const ViewFonts& fonts)
{
    m_side->applyViewFonts(fonts);
    m_gameRoom->applyViewFonts(fonts);
    m_news->applyViewFonts(fonts);
}

void Tlobby::applyOptionBounds(const QRect& bounds, std::optional<int> panelTop, std::optional<int> panelLeftside1)
{
    WindowLayout layout = currentLayout();
    layout.setBounds(bounds);
    layout.panelTop = panelTop.value_or(layout.panelTop);
    layout.panelLeftside1 = panelLeftside1.value_or(layout.panelLeftside1);
    applyLayout(layout);
}

} // namespace marlix
