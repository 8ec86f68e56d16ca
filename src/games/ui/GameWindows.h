#pragma once

#include <memory>
#include <vector>

#include <QMenu>
#include <QObject>

class QLabel;
class QToolButton;

namespace marlix {

class GameCatalogue;
class GameDownloads;
class IconLists;
class LobbyUpdate;
class Tdownload;

namespace ui {

// The games' part of the main window: the download menu `popup_download` with its fixed submenus
// and the catalogue's items, the download window, and the featured game of the welcome page.
class GameWindows : public QObject
{
    Q_OBJECT
public:
    GameWindows(GameCatalogue& catalogue, GameDownloads& downloads, LobbyUpdate& update, const IconLists& icons,
                QWidget* mainWindow);
    ~GameWindows() override;

    // The "Download Games" button: the menu opens with its top-left at the button's bottom-right.
    void button_downloadClick(QWidget* button);
    // The featured picture and its line, for the welcome page.
    QWidget* featuredPanel() const { return m_featured; }
    // The update panel `panel_downloadlobby`, for the welcome page; hidden until an update is out.
    QWidget* updatePanel() const { return panel_downloadlobby; }

    QMenu popup_download;
    QAction* DownloadLobby1;
    std::unique_ptr<Tdownload> download;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addDownloadItem(int index);
    void showFeatured(int index);

    GameCatalogue& m_catalogue;
    GameDownloads& m_downloads;
    const IconLists& m_icons;
    QWidget* m_mainWindow;
    std::vector<QMenu*> m_submenus;
    QWidget* m_featured;
    QToolButton* image_featured;
    QLabel* label_featured;
    QWidget* panel_downloadlobby;
};

} // namespace ui
} // namespace marlix
