#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace marlix {

// What the two private message windows share: a top-level window of its own with a task-bar
// entry, the name of the other player (`label_toname`) under its label, two buttons, and a close
// that tells where the window stood and gives the front back to the window that had it before.
class PrivateMessageWindow : public QWidget
{
    Q_OBJECT
public:
    // nameLabel: "To:" or "From:".
    PrivateMessageWindow(const char* objectName, const QString& caption, const QString& nameLabel, const QString& name);

    // Shows the window at the place and brings it to the front.
    void showAt(QPoint place);

signals:
    // The top left corner of the window as it closes.
    void closing(QPoint topLeft);

protected:
    // The window's layout: the name row, the message box, the notice under it when given, then the
    // two buttons, with leftmost in their row when given.
    void build(QWidget* message, QPushButton* first, QPushButton* second, QWidget* leftmost = nullptr,
               QWidget* notice = nullptr);
    void closeEvent(QCloseEvent* event) override;

    QLabel* label_toname;

private:
    QLabel* m_nameLabel;
    QPointer<QWidget> m_before;
};

} // namespace marlix
