#include "privatemessagetoform.h"

#include <QAccessible>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>

#include "platform/Cp1252.h"

namespace marlix {

Tprivatemessageto::Tprivatemessageto(const QByteArray& recipient, bool sendOnEnter, int number)
    : PrivateMessageWindow(QStringLiteral("pmto%1").arg(number).toLatin1().constData(),
                           QStringLiteral("Private Message to ") + fromCp1252(recipient), QStringLiteral("To:"),
                           fromCp1252(recipient)),
      m_recipient(recipient), memo_message(new QPlainTextEdit(this)),
      sendonenter(new QCheckBox(QStringLiteral("Enter Sends PM"), this)), label_notsent(new QLabel(this))
{
    memo_message->setObjectName(QStringLiteral("memo_message"));
    memo_message->setAccessibleName(QStringLiteral("Message"));
    memo_message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_message->setTabChangesFocus(true);
    memo_message->installEventFilter(this);
    sendonenter->setObjectName(QStringLiteral("sendonenter"));
    sendonenter->setChecked(sendOnEnter);
    auto* button_send = new QPushButton(QStringLiteral("Send"), this);
    button_send->setObjectName(QStringLiteral("button_send"));
    auto* button_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    button_cancel->setObjectName(QStringLiteral("button_cancel"));
    connect(button_send, &QPushButton::clicked, this, &Tprivatemessageto::sendClicked);
    connect(button_cancel, &QPushButton::clicked, this, &QWidget::close);

    label_notsent->setObjectName(QStringLiteral("label_notsent"));
    label_notsent->setTextFormat(Qt::PlainText);
    label_notsent->setWordWrap(true);
    label_notsent->setStyleSheet(QStringLiteral("color: #800000;"));
    label_notsent->hide();
    // A changed text is a new attempt: the old reason no longer speaks for it.
    connect(memo_message, &QPlainTextEdit::textChanged, label_notsent, &QWidget::hide);

    build(memo_message, button_send, button_cancel, sendonenter, label_notsent);
}

void Tprivatemessageto::showNotSent(const QString& why)
{
    label_notsent->setText(why);
    label_notsent->show();
    // Read out at once, as a box would be.
    QAccessibleEvent announced(label_notsent, QAccessible::Alert);
    QAccessible::updateAccessibility(&announced);
}

QStringList Tprivatemessageto::lines() const
{
    QStringList shown;
    for (QTextBlock block = memo_message->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // A box that was never laid out has no wrapped lines: each paragraph is one.
        if (!layout || layout->lineCount() == 0) {
            shown.append(block.text());
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            shown.append(block.text().mid(line.textStart(), line.textLength()));
        }
    }
    return shown;
}

bool Tprivatemessageto::sendOnEnter() const
{
    return sendonenter->isChecked();
}

bool Tprivatemessageto::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == memo_message && event->type() == QEvent::KeyPress && sendonenter->isChecked()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit sendClicked();
            return true;
        }
    }
    return PrivateMessageWindow::eventFilter(watched, event);
}

void Tprivatemessageto::changeEvent(QEvent* event)
{
    PrivateMessageWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        memo_message->setFocus();
}

} // namespace marlix
