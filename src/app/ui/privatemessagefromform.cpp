#include "privatemessagefromform.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>

#include "lobby/ChatLinks.h"
#include "platform/Cp1252.h"

namespace marlix {

namespace {

struct FoundLink
{
    qsizetype start = 0;
    QString text;
};

FoundLink linkIn(const QTextBrowser& pane, QPoint point)
{
    const QPointF inDocument(point.x() + pane.horizontalScrollBar()->value(),
                             point.y() + pane.verticalScrollBar()->value());
    const int position = pane.document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
    if (position < 0)
        return {};
    const TextWord word = wordAt(pane.document()->toPlainText(), position);
    const QString link = linkInWord(word.text);
    return {word.start + word.text.indexOf(link), link};
}

} // namespace

Tprivatemessagefrom::Tprivatemessagefrom(const OpenedMessage& message, UrlOpener openUrl)
    : PrivateMessageWindow(QStringLiteral("pmfrom%1").arg(message.windowNumber).toLatin1().constData(),
                           QStringLiteral("Private Message "), QStringLiteral("From:"), fromCp1252(message.sender)),
      m_sender(message.sender), m_openUrl(std::move(openUrl)), memo_message(new QTextBrowser(this))
{
    memo_message->setObjectName(QStringLiteral("memo_message"));
    memo_message->setAccessibleName(QStringLiteral("Message"));
    memo_message->setOpenLinks(false);
    memo_message->setContextMenuPolicy(Qt::CustomContextMenu);
    memo_message->installEventFilter(this);
    memo_message->viewport()->installEventFilter(this);
    memo_message->viewport()->setMouseTracking(true);
    // Plain text: what another player typed is never taken as markup.
    QTextCursor cursor(memo_message->document());
    cursor.insertText(message.heading);
    cursor.insertBlock();
    cursor.insertText(QLatin1Char(' ') + message.text);

    auto* button_reply = new QPushButton(QStringLiteral("Reply"), this);
    button_reply->setObjectName(QStringLiteral("button_reply"));
    auto* button_close = new QPushButton(QStringLiteral("Close"), this);
    button_close->setObjectName(QStringLiteral("button_close"));
    connect(button_reply, &QPushButton::clicked, this, &Tprivatemessagefrom::replyClicked);
    connect(button_close, &QPushButton::clicked, this, &QWidget::close);
    connect(memo_message, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        QMenu menu;
        QAction* copy = menu.addAction(QStringLiteral("Copy"), memo_message, &QTextBrowser::copy);
        copy->setObjectName(QStringLiteral("Copy1"));
        copy->setEnabled(memo_message->textCursor().hasSelection());
        menu.exec(memo_message->viewport()->mapToGlobal(at));
    });
    build(memo_message, button_reply, button_close);
}

QString Tprivatemessagefrom::linkAt(QPoint point) const
{
    return linkIn(*memo_message, point).text;
}

bool Tprivatemessagefrom::followLink(QPoint point)
{
    const FoundLink link = linkIn(*memo_message, point);
    if (link.text.isEmpty())
        return false;
    QTextCursor selection(memo_message->document());
    selection.setPosition(static_cast<int>(link.start));
    selection.setPosition(static_cast<int>(link.start + link.text.size()), QTextCursor::KeepAnchor);
    memo_message->setTextCursor(selection);
    if (const QUrl address = linkAddress(link.text); !address.isEmpty())
        m_openUrl(address);
    return true;
}

bool Tprivatemessagefrom::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == memo_message && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit replyClicked();
            return true;
        }
    } else if (watched == memo_message->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
            memo_message->viewport()->setCursor(linkAt(point).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton && followLink(press->position().toPoint()))
                return true;
        }
    }
    return PrivateMessageWindow::eventFilter(watched, event);
}

} // namespace marlix
