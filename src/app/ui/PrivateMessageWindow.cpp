/*
 * Holds what the two private message windows share. The constructor makes a top-level window that
 * deletes itself on close, with the name row ready, and a subclass then calls build with its own
 * message box and buttons. showAt records the window that was active before showing. closeEvent
 * reports the window's position and hands the front back to that earlier window.
 */
#include "PrivateMessageWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/Emphasis.h"
#include "widgets/WindowRole.h"

namespace marlix {

namespace {

constexpr int kWidth = 397;
constexpr int kHeight = 251;

} // namespace

// With a null parent the window is top-level.
PrivateMessageWindow::PrivateMessageWindow(const char* objectName, const QString& caption, const QString& nameLabel,
                                           const QString& name)
    : QWidget(nullptr), label_toname(new QLabel(name, this)), m_nameLabel(new QLabel(nameLabel, this))
{
    ui::readAsWindow(*this);
    setObjectName(QLatin1String(objectName));
    setWindowTitle(caption);
    // The window deletes itself once closed, so no pointer to it may be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kWidth, kHeight);
    label_toname->setObjectName(QStringLiteral("label_toname"));
    label_toname->setTextFormat(Qt::PlainText);
    label_toname->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emphasise(label_toname);
    m_nameLabel->setBuddy(label_toname);
}

void PrivateMessageWindow::build(QWidget* message, QPushButton* first, QPushButton* second, QWidget* leftmost,
                                 QWidget* notice)
{
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_nameLabel);
    nameRow->addWidget(label_toname, 1);
    auto* buttons = new QHBoxLayout;
    if (leftmost)
        buttons->addWidget(leftmost);
    buttons->addStretch();
    buttons->addWidget(first);
    buttons->addWidget(second);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(message, 1);
    if (notice)
        layout->addWidget(notice);
    layout->addLayout(buttons);
}

void PrivateMessageWindow::showAt(QPoint place)
{
    // This must be read before show: after activateWindow the active window would be this one.
    m_before = QApplication::activeWindow();
    move(place);
    show();
    raise();
    activateWindow();
}

void PrivateMessageWindow::closeEvent(QCloseEvent* event)
{
    emit closing(pos());
    // m_before is a QPointer, so it is null when that window was destroyed in the meantime. A
    // hidden window is passed over.
    if (m_before && m_before->isVisible()) {
        m_before->raise();
        m_before->activateWindow();
    }
    QWidget::closeEvent(event);
}

} // namespace marlix
