/*
 * Shows a PlonkGame's Table and forwards the buttons to it. The constructor builds the widgets
 * once and connects tableChanged to showTable, said to the log and statusChanged to the status
 * label. showTable then redraws everything from the table on each change. Only a window given a
 * host shows Start and calls PlonkHost::start; Roll and Hold go to the game, host or client alike.
 */
#include "PlonkWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "PlonkLink.h"

namespace plonk {

namespace {

// A die face, drawn: a rounded white square with its pips; a blank face before the first roll.
QPixmap dieFace(int value)
{
    constexpr int kSide = 96;
    QPixmap face(kSide, kSide);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 3));
    // A one gets a tinted face and, further down, a red pip.
    painter.setBrush(value == 1 ? QColor(255, 226, 214) : Qt::white);
    painter.drawRoundedRect(QRectF(3, 3, kSide - 6, kSide - 6), 14, 14);
    // Pip places on a 3x3 grid, by face.
    static const char* const kPips[] = {"",          "    x    ", "x       x", "x   x   x",
                                        "x x   x x", "x x x x x", "x xx xx x"};
    // Values outside 1 to 6, such as the 0 before the first roll, leave the face blank.
    if (value < 1 || value > 6)
        return face;
    painter.setPen(Qt::NoPen);
    painter.setBrush(value == 1 ? QColor(200, 40, 40) : QColor(30, 30, 30));
    // Cells run row by row: cell % 3 picks the column and cell / 3 the row, with centres at 24, 48
    // and 72 on the 96-pixel face. Three is "x   x   x", so cells 0, 4 and 8 draw the diagonal.
    for (int cell = 0; cell < 9; ++cell) {
        if (kPips[value][cell] == 'x')
            painter.drawEllipse(QPointF(24 + (cell % 3) * 24, 24 + (cell / 3) * 24), 8, 8);
    }
    return face;
}

QPushButton* button(const QString& text, const char* name)
{
    auto* made = new QPushButton(text);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

} // namespace

PlonkWindow::PlonkWindow(PlonkGame& game, PlonkHost* host, const QString& caption, QWidget* parent)
    : QWidget(parent), m_game(game), m_host(host)
{
    setWindowTitle(caption);
    m_players = new QTableWidget(0, 2);
    m_players->setObjectName(QStringLiteral("players"));
    m_players->setAccessibleName(tr("Players and scores"));
    m_players->setHorizontalHeaderLabels({tr("Player"), tr("Score")});
    m_players->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_players->verticalHeader()->hide();
    m_players->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_players->setSelectionMode(QAbstractItemView::NoSelection);
    m_die = new QLabel;
    m_die->setObjectName(QStringLiteral("die"));
    m_die->setAlignment(Qt::AlignCenter);
    m_pot = new QLabel;
    m_pot->setObjectName(QStringLiteral("pot"));
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_start = button(tr("&Start the game"), "start");
    m_roll = button(tr("&Roll"), "roll");
    m_hold = button(tr("&Hold"), "hold");
    m_log = new QPlainTextEdit;
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setAccessibleName(tr("What happened"));
    m_log->setReadOnly(true);
    // Past 2000 lines the oldest are dropped.
    m_log->setMaximumBlockCount(2000);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_roll);
    buttons->addWidget(m_hold);
    auto* play = new QVBoxLayout;
    play->addWidget(m_die);
    play->addWidget(m_pot);
    play->addLayout(buttons);
    auto* top = new QHBoxLayout;
    top->addWidget(m_players, 1);
    top->addLayout(play);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_status);
    layout->addWidget(m_log, 1);
    // A client window hides Start, whose click handler below calls m_host.
    m_start->setVisible(host != nullptr);

    connect(m_start, &QPushButton::clicked, this, [this] { m_host->start(); });
    connect(m_roll, &QPushButton::clicked, this, [this] { m_game.roll(); });
    connect(m_hold, &QPushButton::clicked, this, [this] { m_game.hold(); });
    connect(&m_game, &PlonkGame::tableChanged, this, &PlonkWindow::showTable);
    connect(&m_game, &PlonkGame::said, m_log, &QPlainTextEdit::appendPlainText);
    connect(&m_game, &PlonkGame::statusChanged, m_status, &QLabel::setText);
    // Draws the table as it stands before any change arrives.
    showTable();
    resize(520, 460);
}

void PlonkWindow::showTable()
{
    const Table& table = m_game.table();
    // Rows are rebuilt in full on each change; setItem replaces and deletes any earlier item in a
    // cell.
    m_players->setRowCount(static_cast<int>(table.players.size()));
    for (std::size_t seat = 0; seat < table.players.size(); ++seat) {
        const auto& player = table.players[seat];
        QString name = player.name;
        // A left player is marked as left rather than as to play. This program's own seat is
        // marked too, so it can read "name (to play) - you".
        if (table.left[seat])
            name += tr(" (left)");
        else if (table.phase == PlonkRules::Phase::Playing && table.turn == static_cast<int>(seat))
            name = tr("%1 (to play)").arg(name);
        if (static_cast<int>(seat) == table.mySeat)
            name += tr(" - you");
        const int row = static_cast<int>(seat);
        m_players->setItem(row, 0, new QTableWidgetItem(name));
        m_players->setItem(row, 1, new QTableWidgetItem(QString::number(player.score)));
    }
    m_die->setPixmap(dieFace(table.lastRoll));
    // lastRoll is 0 until the first roll.
    m_die->setAccessibleName(table.lastRoll ? tr("Die showing %1").arg(table.lastRoll) : tr("Die, not rolled yet"));
    m_pot->setText(tr("In the pot: %1 (first to %2 wins)").arg(table.pot).arg(table.target));
    // The buttons follow myTurn, so a client's stay off until a SEAT and then a STATE giving it
    // the turn arrive.
    m_roll->setEnabled(table.myTurn());
    m_hold->setEnabled(table.myTurn());
    m_start->setEnabled(m_host && m_host->canStart());
    // While waiting no branch applies, so the label keeps the last statusChanged text.
    if (table.phase == PlonkRules::Phase::Over && table.winner >= 0)
        m_status->setText(tr("%1 has won the game.").arg(table.players[static_cast<std::size_t>(table.winner)].name));
    else if (table.myTurn())
        m_status->setText(tr("Your turn: roll, or hold to bank the pot."));
    else if (table.phase == PlonkRules::Phase::Playing)
        m_status->setText(tr("%1 is playing.").arg(table.players[static_cast<std::size_t>(table.turn)].name));
}

} // namespace plonk
