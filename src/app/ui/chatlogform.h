#pragma once

#include <QWidget>

class QTextBrowser;

namespace marlix {

class PrivateMessages;

// The private message log: every message sent or opened while the log option is on, for the rest
// of the run, and saved to a text file on request.
class Tchatlog : public QWidget
{
    Q_OBJECT
public:
    explicit Tchatlog(PrivateMessages& messages);

    // `addlinetolog` as the window shows it: the line at the end, in its colour, and the end shown.
    void addLine(const QString& line, const QColor& colour);

private:
    QTextBrowser* log;
};

} // namespace marlix
