/*
 * Keeps the news pane, the shouts and the tournament pane for the lobby, and sends announcements.
 * A news bulletin's id is compared with the one read from the settings to light the indicator and
 * pick the colour. A tournament announcement is built from the form's six fields joined by " / "
 * and sent after "/tn ". Received announcements are cut back into those fields as separate lines.
 * Each change of the indicator or tab colour is reported through viewChanged.
 */
#include "NewsController.h"

#include <algorithm>

#include "platform/Cp1252.h"
#include "platform/Prompter.h"
#include "platform/SoundPort.h"
#include "settings/ColorText.h"
#include "settings/OptionsState.h"

namespace marlix {

namespace {

const QColor kMaroon{0x80, 0x00, 0x00};
const QColor kYellow{0xFF, 0xFF, 0x00};
const QColor kNavy{0x00, 0x00, 0x80};

constexpr int AnnouncementFields = 6;

} // namespace

NewsController::NewsController(NewsPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    m_news.setObjectName(QStringLiteral("memo_news"));
    m_tourney.setObjectName(QStringLiteral("tourneychat"));
}

void NewsController::vexaNews(QByteArrayView text)
{
    const qsizetype bar = text.indexOf('|');
    // With no bar the id is empty and the whole text is the body, so the bulletin counts as unseen
    // and is drawn in black.
    const QByteArrayView id = bar < 0 ? QByteArrayView() : text.first(bar);
    const QString body = fromCp1252(bar < 0 ? text : text.sliced(bar + 1));
    m_news.clear();
    const QByteArray stored = m_ports.readNewsId();
    const bool seen = !id.isEmpty() && stored == id;
    // The indicator is only changed when both ids are known; otherwise it keeps its last state.
    // For example, stored "41" and received "42" show and start it and play "news".
    if (!stored.isEmpty() && !id.isEmpty()) {
        m_view.indicatorVisible = !seen;
        m_view.indicatorRunning = !seen;
        if (!seen)
            m_ports.sound.play(QStringLiteral("news"));
    }
    // The colour tells this bulletin's state, whatever the one before it was.
    const QColor colour = seen ? kMaroon : QColor(Qt::black);
    // "/r/" is the line break inside a bulletin: each piece becomes one line.
    for (const QString& line : body.split(QStringLiteral("/r/")))
        m_news.append(line, colour, false);
    // The received id is passed on even when it is empty.
    m_ports.storeNewsId(id);
    emit viewChanged();
    emit newsShown();
}

void NewsController::animated_newsClick()
{
    m_view.indicatorVisible = false;
    m_view.indicatorRunning = false;
    emit viewChanged();
    emit newsShown();
}

void NewsController::hidePanel()
{
    emit newsHidden();
}

void NewsController::connectionClosed()
{
    m_tourney.clear();
    hidePanel();
}

void NewsController::vexaShout(QByteArrayView text)
{
    // Matching is done on a lowercased copy, and "rebootnow" is checked before "rebootsoon", so a
    // shout holding both gives the reboot-now message.
    const QByteArray lower = text.toByteArray().toLower();
    if (lower.contains("rebootnow"))
        m_ports.prompter.showMessage(
            QStringLiteral("The Server is going down for Maintaince. You can log back in in a few minutes!"));
    else if (lower.contains("rebootsoon"))
        m_ports.prompter.showMessage(QStringLiteral("The Server will be going DOWN for Maintaince in a few minutes."));
    else
        m_ports.prompter.showMessage(QStringLiteral("MARLIX-Announcement: ") + fromCp1252(text));
}

void NewsController::addlinetotchat(const QString& line, const QColor& colour)
{
    if (!line.isEmpty())
        m_tourney.append(line, colour, false);
}

void NewsController::showAnnouncement(const QString& sender, const QString& text, const QColor& colour)
{
    const QLatin1String separator(" / ");
    if (text.contains(separator)) {
        QString rest = text;
        for (int field = 0; field < AnnouncementFields; ++field) {
            // A missing separator gives an empty field, and the cut still takes the first two
            // characters off what is left: short forms keep the block's shape.
            const qsizetype at = rest.indexOf(separator);
            // A missing field still writes a line, because the added space keeps it from being
            // empty.
            addlinetotchat(QLatin1Char(' ') + (at < 0 ? QString() : rest.left(at)), colour);
            rest = at < 0 ? rest.mid(2) : rest.mid(at + separator.size());
        }
        // This line and the next close only the split form; a plain text line gets neither.
        addlinetotchat(QStringLiteral(" Contact ") + sender.toUpper() + QStringLiteral(" for information"), colour);
        addlinetotchat(QStringLiteral("   ***"), colour);
    } else {
        addlinetotchat(sender + QStringLiteral(" : ") + text, colour);
    }
    // With "Tournament Alert" off, the line is still written but the tab is not highlighted and no
    // sound plays.
    if (!m_ports.options.isOn(OptionSwitch::TourneyAlert))
        return;
    // The tab only turns yellow while the tournament tab is not the chosen one.
    if (!m_tourneySeen) {
        m_view.tourneyTab = kYellow;
        emit viewChanged();
    }
    m_ports.sound.play(QStringLiteral("tourney"));
}

void NewsController::tourneyTabChosen(bool chosen)
{
    m_tourneySeen = chosen;
    // Choosing the rooms tab leaves the highlight as it is; only choosing the tournament tab
    // resets it to navy.
    if (chosen) {
        m_view.tourneyTab = kNavy;
        emit viewChanged();
    }
}

void NewsController::stopIndicator()
{
    m_view.indicatorRunning = false;
    emit viewChanged();
}

void NewsController::image_createannouncementClick()
{
    if (m_ports.connected())
        emit formWanted(true);
}

QString NewsController::announcementText(const AnnouncementForm& form)
{
    const QLatin1String separator(" / ");
    // Empty game or location fields stay in the list as empty strings, so the text always has six
    // separators and showAnnouncement finds the same six fields.
    const QStringList fields{
        form.tourneyName.left(MaxTourneyName),
        form.gameName.isEmpty() ? QString() : form.gameName + QStringLiteral(" Tournament"),
        form.location.isEmpty() ? QString() : QStringLiteral("In Lobby: ") + form.location,
        QStringLiteral("Start Time - ") + form.hour + form.minutes + form.halfOfDay,
        form.checkin == QLatin1String("Yes") ? QStringLiteral("Checkin is open") : QStringLiteral("Checkin not open"),
        form.comments.left(MaxComments),
    };
    QString text;
    for (const QString& field : fields)
        text += field + separator;
    return text;
}

void NewsController::button_createClick(const AnnouncementForm& form)
{
    QByteArray payload = "/tn " + toCp1252(announcementText(form));
    // A "|" would end the text early, a line break the wire line.
    payload.replace('|', '/');
    payload.replace('\n', ' ');
    payload.replace('\r', ' ');
    // The action colour follows after a bar; the text itself can no longer hold one.
    m_ports.sendGhat(payload + '|' + colorToText(m_ports.options.actionColor));
    emit formWanted(false);
}

} // namespace marlix
