#include "chatlogform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/PrivateMessages.h"
#include "widgets/Emphasis.h"
#include "widgets/WindowRole.h"

namespace marlix {

Tchatlog::Tchatlog(PrivateMessages& messages) : QWidget(nullptr), log(new QTextBrowser(this))
{
    ui::readAsWindow(*this);
    setObjectName(QStringLiteral("chatlog"));
    setWindowTitle(QStringLiteral("The Lobby - Private Message Logs"));
    resize(480, 360);
    auto* heading = new QLabel(QStringLiteral("Private Message Logs"), this);
    emphasise(heading, 1.3);
    heading->setBuddy(log);
    log->setObjectName(QStringLiteral("log"));
    log->setOpenLinks(false);
    // One block per logged line (its line breaks kept inside it), so the pane holds what the log
    // keeps and no more.
    log->document()->setMaximumBlockCount(PrivateMessages::MaxLogLines);
    auto* button_savelog = new QPushButton(QStringLiteral("Save Log"), this);
    button_savelog->setObjectName(QStringLiteral("button_savelog"));
    auto* button_close = new QPushButton(QStringLiteral("Close"), this);
    button_close->setObjectName(QStringLiteral("button_close"));
    connect(button_savelog, &QPushButton::clicked, &messages, &PrivateMessages::button_savelogClick);
    connect(button_close, &QPushButton::clicked, this, &QWidget::hide);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button_savelog);
    buttons->addWidget(button_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(log, 1);
    layout->addLayout(buttons);

    for (const PrivateMessages::LogLine& line : messages.log())
        addLine(line.text, line.colour);
    connect(&messages, &PrivateMessages::logLineAdded, this, &Tchatlog::addLine);
}

void Tchatlog::addLine(const QString& line, const QColor& colour)
{
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    if (!log->document()->isEmpty())
        cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(colour);
    QString text = line;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    cursor.insertText(text, format);
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
}

} // namespace marlix
