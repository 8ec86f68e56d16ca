#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace marlix {

class GameDownloads;

// The download window: which game, the warning to close it first, the status and progress lines
// and the two buttons. It only shows the download; closing it leaves the download running. A window
// of its own beside the main window, not a child of it: its labels share names with the main window's.
class Tdownload : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* Caption = "Download Marlix Games";

    Tdownload(GameDownloads& downloads, QWidget* mainWindow);

    // Shows the window centred on the main window, in front.
    void showCentred();

private:
    void showView();

    GameDownloads& m_downloads;
    QWidget* m_mainWindow;
    QLabel* label_gamename;
    QLabel* label_gamename2;
    QLabel* infolabel3;
    QLabel* infolabel;
    QLabel* infolabel2;
    QPushButton* getbutton;
    QPushButton* abortbutton;
    QProgressBar* progressbar;
};

} // namespace marlix
