#include "app/ui/HelpWindows.h"

#include <array>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "widgets/Emphasis.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WindowRole.h"

namespace marlix {

namespace {

struct HelpPage
{
    const char* title;
    const char* text; // our own text, as simple rich text
};

constexpr std::array<HelpPage, Thelp::PageCount> kPages{{
    {"Overview", "<p>The Lobby is where players meet to chat and to play games together. Log in, pick a game's "
                 "room in the list on the left, and from there chat with the players in it, host a game of your own "
                 "or join one that someone else hosts.</p>"
                 "<p>The left side shows the rooms by category, the lobby chat and tournament news above, and the "
                 "players online, your friends and the players you ignore below. The right side shows the room you "
                 "are in.</p>"},
    {"Connecting", "<p>Press <b>Connect</b> (or File, Connect) and enter your username and password. Tick "
                   "<b>Save Password</b> to have it filled in next time. New here? Press <b>Create New Username</b> "
                   "in the login box and fill in your profile.</p>"
                   "<p>If the connection is lost, the lobby logs you in again by itself after a few seconds, waiting "
                   "longer after each try; the status line says when. Options, Settings switches this off. "
                   "Disconnecting yourself, a refused login or a server that ends your session stops it.</p>"},
    {"Hosting Games",
     "<p>Enter a game's room and press <b>Host Game</b>. The lobby starts the game on your computer "
     "and lists it in the room, so other players can join you. When players cannot reach your computer "
     "directly, the lobby can relay the game for you (Options, Lobby Assisted Hosting).</p>"},
    {"Joining Games", "<p>In a game's room, the games that players host are listed on the right. Double-click one to "
                      "join it; the lobby starts the game on your computer and connects it to the host.</p>"},
    {"The Games", "<p>Each game must be installed before you can host or join it. Press <b>Download Games</b> to "
                  "fetch a game's installer; the lobby runs it for you. Games you have installed are kept up to date "
                  "while Automatic Updates is on.</p>"},
    {"Game Lobbies",
     "<p>Every game has its own room, its game lobby, with its own chat, its players and its hosted "
     "games. Double-click a room's name in the list on the left to enter it; <b>Leave</b> takes you back "
     "to the main lobby.</p>"
     "<p>Tick <b>ALERT</b> in a room to be told when a player enters it while you are elsewhere; "
     "Options, View Alert List shows every room you watch.</p>"},
    {"Levels", "<p>The number beside a player's name is the player's level. It grows as the player plays in the "
               "lobby, so a high level tells you someone knows their way around.</p>"},
    {"Other Options",
     "<p>Options, Settings holds the switches for notices, sounds and alerts, your chat colours, the "
     "text font and sizes, and buttons that put the windows back where they started. Changes take "
     "effect at once; <b>Done</b> keeps them for the next time.</p>"
     "<p>Private messages wait until you open them: the tray icon and the envelope at the top flash "
     "while one waits. Options, Turn Off Private Messages answers senders for you.</p>"
     "<p>While the lobby is in the background, the desktop shows a notification for a waiting message, "
     "an entry alert or a friend who comes online; click it to go there. The Desktop Notifications "
     "switch turns this off.</p>"},
    {"Conduct Agreement",
     "<p>By using The Lobby you agree to treat every player with respect.</p>"
     "<ul><li>No insults, threats, harassment or hate of any kind, in chat, in names or in private "
     "messages.</li>"
     "<li>No flooding the chat, no advertising and no links to harmful pages.</li>"
     "<li>Play fair: no cheating, no leaving games on purpose to spoil them.</li>"
     "<li>Do not pretend to be another player or a moderator, and never ask for anyone's "
     "password.</li>"
     "<li>Follow the moderators' requests.</li></ul>"
     "<p>Players who break these rules may be silenced or removed from the lobby.</p>"},
    {"Versions", nullptr},
}};

constexpr const char* NoVersionsText = "The versions of the games are listed here once you are logged in.";

} // namespace

Thelp::Thelp(QWidget* parent) : QWidget(parent, Qt::Window)
{
    ui::readAsWindow(*this);
    setObjectName(QStringLiteral("help"));
    setWindowTitle(QStringLiteral("The Lobby Help"));
    m_contents = named(new QListWidget, "list_contents");
    m_contents->setAccessibleName(QStringLiteral("Contents"));
    for (const HelpPage& page : kPages)
        m_contents->addItem(QString::fromUtf8(page.title));
    m_contents->setFixedWidth(m_contents->sizeHintForColumn(0) + 24);
    m_text = named(new QTextBrowser, "memo_help");
    m_text->setOpenLinks(false);
    m_text->setAccessibleName(QStringLiteral("Help text"));
    connect(m_contents, &QListWidget::currentRowChanged, this, &Thelp::showText);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_contents);
    layout->addWidget(m_text, 1);
    resize(640, 420);
    m_contents->setCurrentRow(Overview);
}

void Thelp::showPage(Page page)
{
    m_contents->setCurrentRow(page);
    show();
    raise();
    activateWindow();
}

Thelp::Page Thelp::page() const
{
    return static_cast<Page>(m_contents->currentRow());
}

QString Thelp::pageText() const
{
    return m_text->toPlainText();
}

void Thelp::setVersions(const QString& versions)
{
    m_versions = versions;
    if (page() == Versions)
        showText(Versions);
}

void Thelp::showText(int row)
{
    if (row < 0 || row >= PageCount)
        return;
    if (row == Versions)
        m_text->setPlainText(m_versions.isEmpty() ? QLatin1String(NoVersionsText) : m_versions);
    else
        m_text->setHtml(QLatin1String(kPages[static_cast<size_t>(row)].text));
}

TAbout::TAbout(const QByteArray& version, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About The Lobby"));
    auto* name = named(new QLabel(QStringLiteral("The Lobby")), "label_name");
    emphasise(name, 1.6);
    auto* versionLabel =
        named(new QLabel(QStringLiteral("Version %1").arg(QString::fromLatin1(version))), "label_version");
    auto* text = new QLabel(QStringLiteral("A lobby for playing games together online."));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->setObjectName(QStringLiteral("button_ok"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addWidget(versionLabel);
    layout->addWidget(text);
    layout->addWidget(buttons);
}

} // namespace marlix
