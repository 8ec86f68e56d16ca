#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace marlix {

class Invitations;

// The invitation window: who invites to which game, with a button to decline and one to join. It
// follows the invitations' view: shown without taking over the lobby, both labels overwritten by a
// newer invitation, closed by either button or by the window's own close.
class TInvited : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* Caption = "Invitation to Join...";

    explicit TInvited(Invitations& invitations, QWidget* parent = nullptr);

    QLabel* label_iname;
    QLabel* label_igame;
    QPushButton* FlatButton1; // DECLINE
    QPushButton* FlatButton2; // ACCEPT

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showView();

    Invitations& m_invitations;
};

} // namespace marlix
