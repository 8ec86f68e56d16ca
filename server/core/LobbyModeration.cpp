// Moderation: moderators' boots and silences, and the operator's shouts, news and removals.

#include "core/LobbyCoreParts.h"

namespace marlix::server {

using namespace lobby;

namespace {

constexpr char kAccessCode[] = "7QAR";
bool isModeratorClass(QByteArrayView accountClass)
{
    // Only account classes "T" and "H" count as moderators.
    return accountClass == "T" || accountClass == "H";
}

} // namespace

void LobbyCore::admin(Client& moderator, QByteArrayView rest)
{
    const QByteArrayView code = GetToken(rest, '|');
    const QByteArrayView name = GetToken(rest, '|');
    const QByteArrayView action = GetToken(rest, '|');
    const QByteArray target = GetToken(rest, '|').toByteArray();
    // All three must hold: the access code, a name field equal to the moderator's own name, and a
    // moderator class.
    if (code != kAccessCode || name != moderator.name || !isModeratorClass(moderator.accountClass)) {
        error(moderator, "Only moderators may do that.");
        return;
    }
    if (!isUserName(target))
        return;
    Client* player = findOnline(target);
    if (action == "BOOT") {
        // A moderator cannot boot themselves. A name that is online neither here nor on another
        // process is ignored and not logged.
        if (player != &moderator && (player || m_remote.count(target) > 0)) {
            m_ports.log(describe(moderator) + " boots " + target);
            remove(target, RemovedByModerator);
        }
        return;
    }
    qint64 until = 0;
    qint64 minutes = 0;
    if (action == "SILENCE") {
        bool ok = false;
        minutes = GetToken(rest, '|').toLongLong(&ok);
        if (!ok || minutes < 1 || minutes > kLongestSilenceMinutes)
            return;
        // For 30 minutes, until is now + 1 800 seconds. UNSILENCE leaves until and minutes at 0,
        // which silence() treats as the end.
        until = m_ports.epochSeconds() + minutes * 60;
    } else if (action != "UNSILENCE") {
        return;
    }
    // A player on another process hears of it through that process's channel.
    if (player)
        silence(*player, until, minutes);
    else if (const auto elsewhere = m_remote.find(target); elsewhere != m_remote.end())
        publishTo(kNodeChannelPrefix + elsewhere->second->node,
                  {kSilenceEvent, m_node, target, QByteArray::number(until), QByteArray::number(minutes)});
    // The action is logged as a verb, such as "silences" or "unsilences".
    m_ports.log(describe(moderator) + " " + action.toByteArray().toLower() + "s " + target);
    // Stored even when the player is not online, so the silence holds at the next login.
    m_ports.accounts.setSilencedUntil(target, until);
}

// A silence of some minutes, or its end when there are none.
void LobbyCore::silence(Client& player, qint64 until, qint64 minutes)
{
    // An end of silence sends the player no message.
    if (minutes > 0)
        error(player, "A moderator has silenced you for " + minutesText(minutes) + ".");
    player.silencedUntil = until;
}

// ---- Operator ----

void LobbyCore::shout(QByteArrayView text)
{
    const QByteArray field = fieldText(text);
    sendToAll(wireLine({Keyword::Shout, field}));
    publish({kShoutEvent, m_node, field});
}

void LobbyCore::setNews(News news)
{
    showNews(std::move(news));
    publish({kNewsEvent, m_node, m_data.news.id, m_data.news.body});
}

void LobbyCore::showNews(News news)
{
    news.id = fieldText(news.id);
    news.body = fieldText(news.body);
    m_data.news = std::move(news);
    m_newsLine.clear();
    // Empty news leaves m_newsLine empty, so later logins are sent no news line.
    if (m_data.news.id.isEmpty() && m_data.news.body.isEmpty())
        return;
    m_newsLine = wireLine({Keyword::News, m_data.news.id, m_data.news.body});
    sendToAll(m_newsLine);
}

bool LobbyCore::remove(const QByteArray& name, QByteArrayView reason)
{
    if (Client* player = findOnline(name)) {
        finish(*player, reason);
        return true;
    }
    const auto elsewhere = m_remote.find(name);
    if (elsewhere == m_remote.end())
        return false;
    publishTo(kNodeChannelPrefix + elsewhere->second->node, {kFinishEvent, m_node, name, reason});
    return true;
}

} // namespace marlix::server
