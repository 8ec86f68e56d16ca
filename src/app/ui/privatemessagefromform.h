#pragma once

#include <functional>

#include <QByteArray>
#include <QUrl>

#include "app/PrivateMessages.h"
#include "app/ui/PrivateMessageWindow.h"

class QTextBrowser;

namespace marlix {

// A received message, opened from the waiting ones.
class Tprivatemessagefrom : public PrivateMessageWindow
{
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl& address)>;

    // The window's name is "pmfrom" and the message's window number.
    Tprivatemessagefrom(const OpenedMessage& message, UrlOpener openUrl);

    const QByteArray& sender() const { return m_sender; }
    // The link under a point of the message box's viewport, or an empty text.
    QString linkAt(QPoint point) const;

signals:
    // The reply button, or Enter in the message.
    void replyClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A press over a link selects it and opens it.
    bool followLink(QPoint point);

    QByteArray m_sender;
    UrlOpener m_openUrl;
    QTextBrowser* memo_message;
};

} // namespace marlix
