#include "SiteAddress.h"

namespace marlix {

std::optional<QUrl> parseSiteAddress(const QString& text)
{
    QUrl site(text, QUrl::StrictMode);
    const QString scheme = site.scheme();
    if (!site.isValid() || site.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    // A query or fragment would end up in the middle of every address made from the site.
    if (site.hasQuery() || site.hasFragment() || !site.userInfo().isEmpty())
        return std::nullopt;
    if (!site.path().endsWith(QLatin1Char('/')))
        site.setPath(site.path() + QLatin1Char('/'));
    return site;
}

} // namespace marlix
