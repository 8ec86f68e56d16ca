/*
 * Builds three panels of the lobby window: the row of buttons along the top, the welcome panel for
 * a new player and the game panel with its pointing picture. ButtonBar wires connect to the
 * session's login controller and disconnect to the session, and setConnected then enables one side
 * or the other as the connection changes. WelcomePanel starts hidden and only raises
 * conductWanted, so showing the conduct page is left to whatever connects to that signal.
 * GamePanel keeps its picture hidden as well. Both panels take a widget built elsewhere and place
 * it in their own layout.
 */
#include "app/ui/LobbyPanels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/LobbySession.h"
#include "platform/ObjectNames.h"
#include "settings/ui/TrayWidgets.h"
#include "widgets/Emphasis.h"

namespace marlix {

namespace {

// One text serves twice: it is drawn into the picture, and it is the label's accessible name, so a
// screen reader hears what the picture says.
constexpr const char* SelectHint = "Double-click a game in the list to enter its room.";

// The picture that points a player who just logged in at the room list.
QPixmap selectPicture()
{
    // Each call paints a fresh 320 by 120 transparent canvas: the arrow fills the left part and
    // the text box starts at x 120.
    QPixmap picture(320, 120);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2f, 0x6f, 0xb7));
    // The arrow points left. Its tip at (10, 60) sits on the vertical middle of the 120-high
    // canvas, the head spans y 20 to 100, and the shaft spans y 42 to 78 out to x 110.
    const QPolygon arrow({QPoint(10, 60), QPoint(60, 20), QPoint(60, 42), QPoint(110, 42), QPoint(110, 78),
                          QPoint(60, 78), QPoint(60, 100)});
    painter.drawPolygon(arrow);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    QFont font = painter.font();
    font.setPointSize(11);
    font.setBold(true);
    painter.setFont(font);
    // The box runs from x 120 to 315 and from y 10 to 110, so word wrapping keeps the hint inside
    // the canvas with five pixels spare on the right.
    painter.drawText(QRect(120, 10, 195, 100), Qt::AlignVCenter | Qt::TextWordWrap, QLatin1String(SelectHint));
    return picture;
}

} // namespace

ButtonBar::ButtonBar(LobbySession& session, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panel_buttons"));
    button_connect = named(new QPushButton(QStringLiteral("Connect")), "button_connect");
    button_disconnect = named(new QPushButton(QStringLiteral("Disconnect")), "button_disconnect");
    button_download = named(new QPushButton(QStringLiteral("Download Games")), "button_download");
    button_help = named(new QPushButton(QStringLiteral("Help")), "button_help");
    button_mail = named(new MailButton, "button_mail");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The four plain buttons sit together at the left, and the stretch after them pushes the mail
    // button to the right edge.
    for (QWidget* button :
         std::initializer_list<QWidget*>{button_connect, button_disconnect, button_download, button_help})
        row->addWidget(button);
    row->addStretch();
    row->addWidget(button_mail);
    // Only connect and disconnect are wired here. The other buttons are public members, and the
    // mail button's click is connected by NoticeWindows.
    connect(button_connect, &QPushButton::clicked, &session.login(), &LoginController::button_connectClick);
    connect(button_disconnect, &QPushButton::clicked, &session, &LobbySession::button_disconnectClick);
}

// Connect is always the opposite of the other two: with active true it is greyed while disconnect
// and download work, and with false only connect works. Help and mail are left as they are.
void ButtonBar::setConnected(bool active)
{
    button_connect->setEnabled(!active);
    button_disconnect->setEnabled(active);
    button_download->setEnabled(active);
}

// The featured widget is placed in this panel's layout, so the panel becomes its parent.
WelcomePanel::WelcomePanel(QWidget* featured, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panel_beginning"));
    setAutoFillBackground(true);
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
    // Closing only hides the panel, so it keeps its widgets and can be shown again.
    connect(closeButton, &QPushButton::clicked, this, &QWidget::hide);
    auto* conduct = named(new QPushButton(QStringLiteral("Read Conduct Agreement")), "button_conduct");
    // The panel opens no help page itself; it forwards the click as conductWanted.
    connect(conduct, &QPushButton::clicked, this, &WelcomePanel::conductWanted);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton);
    buttons->addWidget(conduct);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(featured);
    // Stretch factor 1 gives the text all space left over, while the heading, the featured widget
    // and the buttons keep their size hints.
    layout->addWidget(text, 1);
    layout->addLayout(buttons);
    // Hidden from the start, the panel appears only when other code shows it.
    hide();
}

GamePanel::GamePanel(QWidget* updatePanel, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panel_game"));
    image_select = named(new QLabel, "image_select");
    image_select->setPixmap(selectPicture());
    image_select->setAccessibleName(QLatin1String(SelectHint));
    // The picture waits hidden until other code shows it. The stretch below keeps it and the
    // update panel at the top.
    image_select->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(image_select, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(updatePanel);
    layout->addStretch();
}

} // namespace marlix
