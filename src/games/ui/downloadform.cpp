#include "downloadform.h"

#include <algorithm>

#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "games/GameDownloads.h"
#include "widgets/WindowRole.h"

namespace marlix {

namespace {

QLabel* centred(const char* name, const QString& text, bool bold = false)
{
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    // Game and file names come with the server's catalogue.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // What the site and the installers say is text, never markup.
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// Paths and addresses have no blank to wrap at: a zero-width space after each "/" lets a long one
// wrap there instead of running out of the window.
QString wrappable(QString text)
{
    return text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
}

QString bytesText(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

Tdownload::Tdownload(GameDownloads& downloads, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), m_downloads(downloads), m_mainWindow(mainWindow)
{
    ui::readAsWindow(*this, QAccessible::Dialog);
    setObjectName(QStringLiteral("download"));
    setWindowTitle(QLatin1String(Caption));
    label_gamename = centred("label_gamename", QString(), true);
    label_gamename2 = centred("label_gamename2", QString(), true);
    infolabel3 = centred("infolabel3", QString());
    infolabel = centred("infolabel", QString());
    infolabel2 = centred("infolabel2", QString());
    infolabel2->hide();
    getbutton = new QPushButton(QStringLiteral("Download And Install Now"));
    getbutton->setObjectName(QStringLiteral("getbutton"));
    abortbutton = new QPushButton(QStringLiteral("Stop Download"));
    abortbutton->setObjectName(QStringLiteral("abortbutton"));
    progressbar = new QProgressBar;
    progressbar->setObjectName(QStringLiteral("progressbar"));
    progressbar->setAccessibleName(QStringLiteral("Download progress"));
    progressbar->setTextVisible(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_gamename);
    layout->addWidget(centred("Label1", QStringLiteral("Please Make Sure")));
    layout->addWidget(label_gamename2);
    layout->addWidget(centred("Label2", QStringLiteral("IS CLOSED"), true));
    layout->addWidget(centred("Label3", QStringLiteral("Before Proceeding!!"), true));
    layout->addWidget(infolabel3);
    layout->addWidget(getbutton);
    layout->addWidget(abortbutton);
    layout->addWidget(progressbar);
    layout->addWidget(infolabel);
    layout->addWidget(infolabel2);
    setMinimumWidth(320);

    connect(getbutton, &QPushButton::clicked, &m_downloads, &GameDownloads::getbuttonClick);
    connect(abortbutton, &QPushButton::clicked, &m_downloads, &GameDownloads::abortbuttonClick);
    connect(&m_downloads, &GameDownloads::viewChanged, this, &Tdownload::showView);
    connect(&m_downloads, &GameDownloads::showWindow, this, &Tdownload::showCentred);
    connect(&m_downloads, &GameDownloads::closeWindow, this, &QWidget::close);
    showView();
}

void Tdownload::showCentred()
{
    adjustSize();
    QRect bounds = frameGeometry();
    bounds.moveCenter(m_mainWindow->frameGeometry().center());
    move(bounds.topLeft());
    show();
    raise();
    activateWindow();
}

void Tdownload::showView()
{
    const DownloadView& view = m_downloads.view();
    label_gamename->setText(view.gameName);
    label_gamename2->setText(view.gameName);
    infolabel3->setText(wrappable(view.status));
    infolabel->setText(wrappable(view.progress));
    infolabel2->setText(view.fileName);
    getbutton->setEnabled(view.getEnabled);
    abortbutton->setEnabled(view.abortEnabled);
    const bool running = m_downloads.running();
    progressbar->setVisible(running || view.received > 0);
    const QString rate = view.rate > 0 ? QStringLiteral(" at %1/s").arg(bytesText(view.rate)) : QString();
    if (view.total > 0) {
        // Shares of a few hundred megabytes would overflow the bar's int range as bytes.
        progressbar->setRange(0, 1000);
        progressbar->setValue(int(std::min<qint64>(1000, view.received * 1000 / view.total)));
        progressbar->setFormat(QStringLiteral("%p% - %1 of %2").arg(bytesText(view.received), bytesText(view.total)) +
                               rate);
    } else if (running) {
        // No length announced: a busy bar, and what came so far.
        progressbar->setRange(0, 0);
        progressbar->setFormat(bytesText(view.received) + rate);
    } else {
        progressbar->setRange(0, 1);
        progressbar->setValue(view.tag == 1 ? 1 : 0);
        progressbar->setFormat(bytesText(view.received));
    }
    // A top-level window does not grow by itself for a line that wraps: it grows here, so that a
    // long error is read whole.
    const int needed = layout()->totalHeightForWidth(width());
    if (isVisible() && needed > height())
        resize(width(), needed);
}

} // namespace marlix
