#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include "lobby/ChatLines.h"
#include "platform/Port.h"

namespace marlix {

class OptionsState;
class Prompter;
class SoundPort;

struct NewsPorts
{
    Prompter& prompter;
    SoundPort& sound;
    // "Tournament Alert" and the action colour, as they are at the moment of asking.
    const OptionsState& options;
    Port<void(QByteArrayView payload)> sendGhat{};
    Port<bool()> connected{};
    // The settings file: the id of the last news shown.
    Port<QByteArray()> readNewsId{};
    Port<void(QByteArrayView id)> storeNewsId{};
};

// The announcement form's inputs, as "Clear" leaves them.
struct AnnouncementForm
{
    QString tourneyName; // `edit_tourneyname`, at most 100 characters
    QString gameName;    // `edit_gamename`
    QString location;    // `edit_location`
    QString comments;    // `edit_comments`, at most 200 characters
    QString hour = QStringLiteral("8");
    QString minutes = QStringLiteral(":00");
    QString halfOfDay = QStringLiteral("pm");
    QString checkin = QStringLiteral("Yes");
};

// What the news and tournament views show besides their lines.
struct NewsView
{
    bool indicatorVisible = false; // `animated_news`
    bool indicatorRunning = false;
    QColor tourneyTab{0x00, 0x00, 0x80}; // the highlight of `button_tourney`
};

// News, shouts and tournament announcements: the news pane and its indicator, the shouts' boxes,
// the tournament pane with its tab's highlight, and the announcement form's sending.
class NewsController : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxTourneyName = 100;
    static constexpr int MaxComments = 200;

    explicit NewsController(NewsPorts ports, QObject* parent = nullptr);

    ChatLines& memo_news() { return m_news; }
    ChatLines& tourneychat() { return m_tourney; }
    const NewsView& view() const { return m_view; }

    void vexaNews(QByteArrayView text);
    void vexaShout(QByteArrayView text);
    // A tournament announcement from the lobby chat: the text after "/tn ".
    void showAnnouncement(const QString& sender, const QString& text, const QColor& colour);
    // One whole line in normal weight; an empty line is not written.
    void addlinetotchat(const QString& line, const QColor& colour);

    // The tournament tab chosen (true) or the rooms tab (false).
    void tourneyTabChosen(bool chosen);
    // The rooms tree double-clicked: the indicator stops where it is.
    void stopIndicator();
    // The news indicator clicked: the news it signals is shown, so it goes.
    void animated_newsClick();
    // `panel_news` hidden; its lines stay for the next time it shows.
    void hidePanel();
    // The connection is gone: the tournament pane empties and the news panel hides.
    void connectionClosed();

    // `button_createannounce`: the form opens, but only while connected.
    void image_createannouncementClick();
    // The six fields, each followed by " / ".
    static QString announcementText(const AnnouncementForm& form);
    void button_createClick(const AnnouncementForm& form);

signals:
    // `panel_news` shown and brought to the front.
    void newsShown();
    void newsHidden();
    void viewChanged();
    void formWanted(bool shown);

private:
    NewsPorts m_ports;
    ChatLines m_news;
    ChatLines m_tourney;
    NewsView m_view;
    bool m_tourneySeen = false;
};

} // namespace marlix
