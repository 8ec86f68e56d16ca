#pragma once

#include <QByteArray>
#include <QStringList>

#include "app/ui/PrivateMessageWindow.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace marlix {

// A message being written to one player.
class Tprivatemessageto : public PrivateMessageWindow
{
    Q_OBJECT
public:
    // number: the window's running number, which makes its name ("pmto" + number).
    Tprivatemessageto(const QByteArray& recipient, bool sendOnEnter, int number);

    const QByteArray& recipient() const { return m_recipient; }
    // The input's lines as the box shows them, its own word wrapping included.
    QStringList lines() const;
    bool sendOnEnter() const;
    // Why the message did not go; the text stays for the user to change or send again.
    void showNotSent(const QString& why);

signals:
    // The send button, or Enter while "Enter Sends PM" is ticked.
    void sendClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QByteArray m_recipient;
    QPlainTextEdit* memo_message;
    QCheckBox* sendonenter;
    QLabel* label_notsent;
};

} // namespace marlix
