#include "GameDownloads.h"

#include <algorithm>
#include <utility>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include "platform/ChatLinePort.h"
#include "platform/Cp1252.h"
#include "platform/Prompter.h"

namespace marlix {

namespace {

constexpr const char* AbortedText = "Download Aborted";
constexpr qint64 ReadBufferBytes = 1 << 20;
const QColor AutoUpdateColour(0xFF, 0x00, 0x00);

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
    });
}

// The last line with text of what a program wrote, as plain text of bounded length.
QString lastLine(const QByteArray& output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    QString line = QString::fromLocal8Bit(lines.back().trimmed()).left(400);
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return line;
}

} // namespace

QString downloadFileName(const QUrl& url)
{
    // Cut before decoding: an encoded "/" belongs to the name, and makes it no plain name.
    const QString path = url.path(QUrl::FullyEncoded);
    const QString name = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toLatin1());
    return isPlainFileName(name) ? name : QString();
}

QString downloadPath(const QString& folder, const QString& fileName)
{
    // Joined by hand: QDir::filePath() takes a name that starts with ":" for a resource path, which
    // a save would then put into the working folder, and an installer start would look up in PATH.
    return folder + QLatin1Char('/') + fileName;
}

GameDownloads::GameDownloads(DownloadPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    m_network.setProxy(QNetworkProxy::NoProxy);
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

GameDownloads::~GameDownloads()
{
    if (m_reply)
        m_reply->disconnect(this);
    // An installer cut off halfway leaves a broken game: it gets its time before it is ended.
    if (m_installer) {
        m_installer->disconnect(this);
        m_installer->waitForFinished(InstallerCloseWaitMs);
    }
}

bool GameDownloads::downloadpopup(QByteArrayView itemName)
{
    QByteArray path;
    if (!m_ports.itemPath(itemName, path))
        return false;
    if (path.contains("test")) {
        m_ports.prompter.showMessage(QLatin1String(ComingSoonText));
        return false;
    }
    if (running()) {
        m_ports.prompter.showMessage(QLatin1String(BusyText));
        return false;
    }
    m_game = itemName.sliced(itemName.indexOf('_') + 1).toByteArray();
    m_view.gameName = fromCp1252(m_game);
    // The lines keep the last download's words until the next starts; the bar is this game's only.
    m_view.received = 0;
    m_view.total = -1;
    m_view.rate = 0;
    // Appended, not resolved: whatever the path holds, the address stays on the lobby's site.
    m_url = QUrl(m_ports.site.toString() + fromCp1252(path));
    emit viewChanged();
    emit showWindow();
    return true;
}

void GameDownloads::getbuttonClick()
{
    if (running())
        return;
    m_view.tag = 1;
    m_view.received = 0;
    m_view.total = -1;
    m_view.rate = 0;
    const QString name = downloadFileName(m_url);
    m_view.fileName = name;
    if (name.isEmpty() || !QDir().mkpath(m_ports.folder)) {
        fail(QLatin1String(AbortedText), QStringLiteral("No file name to save this download under."));
        return;
    }
    m_path = downloadPath(m_ports.folder, name);
    m_downloaded.insertRow(m_downloaded.rowCount());
    m_downloaded.setData(m_downloaded.index(m_downloaded.rowCount() - 1), m_path);
    // Written beside under a temporary name and renamed when complete: an installer never starts half-written.
    m_file = std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        fail(QLatin1String(AbortedText), m_file->errorString());
        m_file.reset();
        return;
    }
    m_view.getEnabled = false;
    m_view.abortEnabled = true;
    m_view.progress = QStringLiteral("Loading");
    m_headersSeen = false;
    m_errorPage = false;
    emit viewChanged();

    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QLatin1String(UserAgent));
    request.setRawHeader("Accept", AcceptTypes);
    m_clock.start();
    m_reply = m_network.get(request);
    m_reply->setReadBufferSize(ReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &GameDownloads::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &GameDownloads::onData);
    connect(m_reply, &QNetworkReply::finished, this, &GameDownloads::onFinished);
}

void GameDownloads::onMetaData()
{
    // An error page is no part of the file: its bytes are neither saved nor shown as progress.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_errorPage = status >= 300;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_view.total = length.isValid() && !m_errorPage ? length.toLongLong() : -1;
    if (std::exchange(m_headersSeen, true))
        return;
    m_view.status = QStringLiteral("Downloading: ") + m_view.fileName;
    m_view.progress += QString(m_reply->rawHeaderPairs().size(), QLatin1Char('.'));
    emit viewChanged();
}

void GameDownloads::onData()
{
    const QByteArray block = m_reply->readAll();
    if (block.isEmpty() || m_errorPage)
        return;
    if (m_file->write(block) != block.size()) {
        m_reply->disconnect(this);
        m_reply->abort();
        fail(QLatin1String(AbortedText), m_file->errorString());
        return;
    }
    m_view.received += block.size();
    m_view.progress = QString::number(m_view.received) + QStringLiteral(" bytes");
    const qint64 elapsed = std::max<qint64>(1, m_clock.elapsed());
    m_view.rate = m_view.received * 1000 / elapsed;
    emit viewChanged();
}

void GameDownloads::onFinished()
{
    onData();
    if (!m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const bool complete =
        !m_reply->header(QNetworkRequest::ContentLengthHeader).isValid() || announced == m_view.received;
    QString why;
    // The site's own answer first: the network's words for it repeat the whole address.
    if (status != 0 && (status < 200 || status > 299))
        why = QStringLiteral("The site answered %1 %2.")
                  .arg(status)
                  .arg(m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().left(80));
    else if (m_reply->error() != QNetworkReply::NoError)
        why = m_reply->errorString();
    else if (!complete)
        why = QStringLiteral("The download ended after %1 of %2 bytes.").arg(m_view.received).arg(announced);
    else if (!m_file->commit())
        why = m_file->errorString();
    if (!why.isEmpty()) {
        fail(QLatin1String(AbortedText), why);
        return;
    }
    m_view.progress = QStringLiteral("Received %1 bytes").arg(QFileInfo(m_path).size());
    endTransfer();
    install();
}

void GameDownloads::fail(const QString& progress, const QString& status)
{
    m_view.tag = 2;
    m_view.progress = progress;
    m_view.status = status;
    endTransfer();
    emit finished(m_game, false);
}

void GameDownloads::endTransfer()
{
    m_view.getEnabled = true;
    m_view.abortEnabled = false;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    // A file not committed is dropped: the folder keeps no partial download.
    m_file.reset();
    emit viewChanged();
}

void GameDownloads::abortbuttonClick()
{
    // An installer that runs is not cut off: that would leave half a game.
    if (!m_reply)
        return;
    m_reply->disconnect(this);
    m_reply->abort();
    m_view.tag = 2;
    endTransfer();
    m_view.progress = QStringLiteral("Download has been aborted.");
    m_view.status = QLatin1String(AbortedText);
    emit viewChanged();
    emit finished(m_game, false);
}

void GameDownloads::install()
{
    m_view.status = QStringLiteral("Installing");
    m_view.getEnabled = false;
    emit viewChanged();
    QFile::setPermissions(m_path, QFile::permissions(m_path) | QFile::ExeOwner | QFile::ReadOwner);
    m_installerErrors.clear();
    m_installer = std::make_unique<QProcess>();
    m_installer->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_installer->setStandardInputFile(QProcess::nullDevice());
    // Only the end of what it says on failure is kept, to tell why.
    connect(m_installer.get(), &QProcess::readyReadStandardError, this, [this] {
        m_installerErrors += m_installer->readAllStandardError();
        if (m_installerErrors.size() > InstallerErrorBytes)
            m_installerErrors.remove(0, m_installerErrors.size() - InstallerErrorBytes);
    });
    connect(m_installer.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            installerEnded(QStringLiteral("The installer could not be started: %1.").arg(m_installer->errorString()));
    });
    connect(m_installer.get(), &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        m_installerErrors += m_installer->readAllStandardError();
        QString failure;
        if (status == QProcess::CrashExit)
            failure = QStringLiteral("The installer crashed.");
        else if (code != 0)
            failure = QStringLiteral("The installer failed with exit code %1.").arg(code);
        const QString said = lastLine(m_installerErrors);
        if (!failure.isEmpty() && !said.isEmpty())
            failure += QLatin1Char(' ') + said;
        installerEnded(failure);
    });
    m_installer->start(m_path, InstallerSwitches);
}

void GameDownloads::installerEnded(const QString& failure)
{
    if (m_installer) {
        m_installer->disconnect(this);
        // Its own signal may be on the way out: the process object goes after it.
        m_installer.release()->deleteLater();
    }
    m_installerErrors.clear();
    m_view.getEnabled = true;
    m_view.status =
        failure.isEmpty() ? QStringLiteral("Installed") : QLatin1String(InstallErrorText) + QLatin1Char(' ') + failure;
    emit viewChanged();
    if (failure.isEmpty())
        emit closeWindow();
    emit finished(m_game, failure.isEmpty());
}

bool GameDownloads::autoupdate(QByteArrayView game)
{
    m_ports.chat.addlinetochat(QLatin1Char(':') + fromCp1252(game).toUpper() +
                                   QStringLiteral(" is Automatically Updating. You will have to restart the game "
                                                  "after update is finished.:"),
                               AutoUpdateColour);
    if (!downloadpopup("get_" + game.toByteArray()))
        return false;
    getbuttonClick();
    return true;
}

} // namespace marlix
