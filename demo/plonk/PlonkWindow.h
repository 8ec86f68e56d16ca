#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace plonk {

class PlonkGame;
class PlonkHost;

// The table: the players and their scores, the die, the pot, the buttons and the game's log.
class PlonkWindow : public QWidget
{
    Q_OBJECT
public:
    // host is the same game when this program hosts, else null.
    PlonkWindow(PlonkGame& game, PlonkHost* host, const QString& caption, QWidget* parent = nullptr);

private:
    void showTable();

    PlonkGame& m_game;
    PlonkHost* m_host;
    QTableWidget* m_players;
    QLabel* m_die;
    QLabel* m_pot;
    QLabel* m_status;
    QPushButton* m_start;
    QPushButton* m_roll;
    QPushButton* m_hold;
    QPlainTextEdit* m_log;
};

} // namespace plonk
