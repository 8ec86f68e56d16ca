/*
 * Builds the invitation window on top of an Invitations object. A white panel holds the inviter's
 * name, a fixed line and the game name in bold on the left, with DECLINE and ACCEPT stacked on the
 * right. The buttons only forward their clicks to Invitations. Each viewChanged re-reads the whole
 * view, converts both names from Windows-1252, and shows or hides the window by the view's shown
 * flag, so visibility follows the view rather than the buttons.
 */
#include "invitedform.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "games/Invitations.h"
#include "platform/Cp1252.h"
#include "platform/ObjectNames.h"
#include "widgets/WindowRole.h"

namespace marlix {

TInvited::TInvited(Invitations& invitations, QWidget* parent) : QWidget(parent, Qt::Tool), m_invitations(invitations)
{
    ui::readAsWindow(*this, QAccessible::Dialog);
    setObjectName(QStringLiteral("TInvited"));
    setWindowTitle(QLatin1String(Caption));
    // The panel is white whatever the desktop's colours; its text follows.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    auto* panel = named(new QWidget, "Panel1");
    panel->setAutoFillBackground(true);
    panel->setPalette(white);

    label_iname = named(new QLabel, "label_iname");
    label_iname->setAccessibleName(QStringLiteral("Invited by"));
    auto* line = named(new QLabel(QStringLiteral("Invited you to Join")), "Label1");
    label_igame = named(new QLabel, "label_igame");
    label_igame->setAccessibleName(QStringLiteral("Game"));
    QFont bold = label_igame->font();
    bold.setBold(true);
    label_igame->setFont(bold);
    // Plain text, so the names are always shown literally and never read as markup.
    for (QLabel* label : {label_iname, line, label_igame})
        label->setTextFormat(Qt::PlainText);
    FlatButton1 = named(new QPushButton(QStringLiteral("DECLINE")), "FlatButton1");
    FlatButton2 = named(new QPushButton(QStringLiteral("ACCEPT")), "FlatButton2");
    FlatButton2->setDefault(true);

    auto* texts = new QVBoxLayout;
    texts->addWidget(label_iname);
    texts->addWidget(line);
    texts->addWidget(label_igame);
    texts->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FlatButton1);
    buttons->addWidget(FlatButton2);
    buttons->addStretch();
    auto* row = new QHBoxLayout(panel);
    // The texts take the spare width (stretch 1); the buttons keep their natural size.
    row->addLayout(texts, 1);
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    // Zero margins let the white panel reach the window's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);

    connect(FlatButton1, &QPushButton::clicked, &m_invitations, &Invitations::FlatButton1Click);
    connect(FlatButton2, &QPushButton::clicked, &m_invitations, &Invitations::FlatButton2Click);
    connect(&m_invitations, &Invitations::viewChanged, this, &TInvited::showView);
}

void TInvited::showView()
{
    const InvitationView& view = m_invitations.view();
    label_iname->setText(fromCp1252(view.from));
    label_igame->setText(fromCp1252(view.game));
    if (view.shown) {
        show();
        // Raising brings a newer invitation to the front when the window was already open behind
        // others.
        raise();
    } else {
        hide();
    }
}

// Checking shown stops a close with no pending invitation from sending a decline.
void TInvited::closeEvent(QCloseEvent* event)
{
    // The window's own close declines, as its button does.
    if (m_invitations.view().shown)
        m_invitations.FlatButton1Click();
    event->accept();
}

} // namespace marlix
