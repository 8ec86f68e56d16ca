/*
 * Builds the games' widgets of the main window and wires them to the catalogue, the downloads and
 * the lobby update. The constructor fills popup_download with the fixed submenus in
 * kDownloadSubmenus order and appends the lobby's own download action. It then creates the
 * download window, the hidden update panel and the featured-game row, adds a menu item for each
 * download item the catalogue already holds and shows the current featured game. Items added later
 * arrive through downloadItemAdded and featured changes through featuredChanged. The update panel
 * shows and hides on LobbyUpdate's panelChanged, and a filter on the main window closes the
 * download window when the main window is closed.
 */
#include "GameWindows.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "art/GameImages.h"
#include "art/IconLists.h"
#include "games/GameCatalogue.h"
#include "games/GameDownloads.h"
#include "games/LobbyUpdate.h"
#include "games/ui/downloadform.h"
#include "platform/Cp1252.h"

namespace marlix::ui {

namespace {

// Owned by the main window until the frame places it in its layout.
QWidget* buildUpdatePanel(LobbyUpdate& update, QWidget* mainWindow)
{
    auto* panel = new QFrame(mainWindow);
    panel->setObjectName(QStringLiteral("panel_downloadlobby"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    // The labels and buttons get no parent here; the layout set on the panel below makes them its
    // children.
    auto* title = new QLabel(QStringLiteral("UPDATE THE LOBBY"));
    QFont font = title->font();
    font.setBold(true);
    // Example: a 10-point default font becomes 14 points.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    title->setFont(font);
    auto* text = new QLabel(QStringLiteral("Special Announcement - The Lobby has been updated!"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("button_closedownloadlobby"));
    auto* download = new QPushButton(QStringLiteral("Download Lobby"));
    download->setObjectName(QStringLiteral("button_downloadlobby"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(download);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addLayout(buttons);
    // Stays hidden until LobbyUpdate emits panelChanged with visible true.
    panel->hide();
    QObject::connect(close, &QPushButton::clicked, &update, &LobbyUpdate::button_closedownloadlobbyClick);
    QObject::connect(download, &QPushButton::clicked, &update, &LobbyUpdate::button_downloadlobbyClick);
    // The slot takes only the first argument; Qt drops the trailing hideNews. raise brings the
    // panel in front of its sibling widgets when it is shown.
    QObject::connect(&update, &LobbyUpdate::panelChanged, panel, [panel](bool visible) {
        panel->setVisible(visible);
        if (visible)
            panel->raise();
    });
    return panel;
}

} // namespace

GameWindows::GameWindows(GameCatalogue& catalogue, GameDownloads& downloads, LobbyUpdate& update,
                         const IconLists& icons, QWidget* mainWindow)
    : QObject(mainWindow), m_catalogue(catalogue), m_downloads(downloads), m_icons(icons), m_mainWindow(mainWindow)
{
    popup_download.setObjectName(QStringLiteral("popup_download"));
    // The submenus are made in table order, so m_submenus[i] is the submenu a DownloadItem names
    // by index i. Hidden submenus are still created so that later indices keep their place.
    for (const DownloadSubmenu& submenu : kDownloadSubmenus) {
        QMenu* menu = popup_download.addMenu(QLatin1String(submenu.caption));
        menu->setObjectName(QLatin1String(submenu.name));
        // The submenu's entry in popup_download is its menuAction, so the visible flag and the
        // object name are set there as well.
        menu->menuAction()->setObjectName(QLatin1String(submenu.name));
        menu->menuAction()->setVisible(submenu.visible);
        m_submenus.push_back(menu);
    }
    // Added after the loop, so it follows every submenu in the menu.
    DownloadLobby1 = popup_download.addAction(QStringLiteral("Download Lobby"));
    DownloadLobby1->setObjectName(QStringLiteral("DownloadLobby1"));
    download = std::make_unique<Tdownload>(m_downloads, mainWindow);
    // A window of its own would keep the program running once the lobby is closed.
    mainWindow->installEventFilter(this);
    // The lobby download goes to LobbyUpdate, while the catalogue's items go to GameDownloads.
    connect(DownloadLobby1, &QAction::triggered, &update, &LobbyUpdate::DownloadLobby1Click);
    panel_downloadlobby = buildUpdatePanel(update, mainWindow);

    m_featured = new QWidget(mainWindow);
    m_featured->setObjectName(QStringLiteral("panel_featured"));
    image_featured = new QToolButton;
    image_featured->setObjectName(QStringLiteral("image_featured"));
    image_featured->setAutoRaise(true);
    image_featured->setIconSize(QSize(IconLists::kFeaturedWidth, IconLists::kFeaturedHeight));
    image_featured->setToolTip(QStringLiteral("Show the next featured game"));
    image_featured->setAccessibleName(QStringLiteral("Featured game: show the next one"));
    label_featured = new QLabel;
    label_featured->setObjectName(QStringLiteral("label_featured"));
    label_featured->setWordWrap(true);
    // The description is shown as written, with no rich-text interpretation.
    label_featured->setTextFormat(Qt::PlainText);
    auto* community = new QToolButton;
    community->setObjectName(QStringLiteral("Image9"));
    community->setText(QStringLiteral("Community"));
    community->setToolTip(QStringLiteral("Visit the lobby's community page"));
    auto* row = new QHBoxLayout(m_featured);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(image_featured);
    row->addWidget(label_featured, 1);
    row->addWidget(community);
    // The click is handled by the catalogue, not by this class.
    connect(community, &QToolButton::clicked, &m_catalogue, &GameCatalogue::Image9Click);

    // Connected before the loop below: the loop adds the items already in the catalogue, and the
    // signal adds the ones that come later.
    connect(&m_catalogue, &GameCatalogue::downloadItemAdded, this, &GameWindows::addDownloadItem);
    connect(&m_catalogue, &GameCatalogue::featuredChanged, this, &GameWindows::showFeatured);
    connect(image_featured, &QToolButton::clicked, &m_catalogue, &GameCatalogue::image_featuredClick);
    for (int i = 0; i < int(m_catalogue.downloadItems().size()); ++i)
        addDownloadItem(i);
    showFeatured(m_catalogue.featuredindex());
}

GameWindows::~GameWindows() = default;

bool GameWindows::eventFilter(QObject* watched, QEvent* event)
{
    // Returns false, so the close event still reaches the main window. The download window is
    // closed on each close event the main window receives, even one it then refuses.
    if (watched == m_mainWindow && event->type() == QEvent::Close)
        download->close();
    return false;
}

void GameWindows::addDownloadItem(int index)
{
    // index must lie within downloadItems(), and item.submenu must be a valid index into
    // m_submenus, that is into kDownloadSubmenus.
    const DownloadItem& item = m_catalogue.downloadItems()[size_t(index)];
    // The caption is held in code page 1252 and converted for the menu.
    QAction* action = m_submenus[size_t(item.submenu)]->addAction(fromCp1252(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    action->setIcon(QIcon(QPixmap::fromImage(m_icons.gameIcon(item.icon))));
    action->setVisible(item.visible);
    // The item's name is captured by value rather than its index, so a click asks GameDownloads
    // for that item by name. m_downloads as the context ends the connection when it is destroyed.
    connect(action, &QAction::triggered, &m_downloads, [this, name = item.name] { m_downloads.downloadpopup(name); });
}

void GameWindows::showFeatured(int index)
{
    image_featured->setIcon(QIcon(QPixmap::fromImage(m_icons.featuredImage(index))));
    label_featured->setText(getfeatureddescrip(index));
}

void GameWindows::button_downloadClick(QWidget* button)
{
    // Example: a 100 by 30 button whose top-left is at global (200, 50) opens the menu at (300,
    // 80).
    popup_download.popup(button->mapToGlobal(QPoint(button->width(), button->height())));
}

} // namespace marlix::ui
