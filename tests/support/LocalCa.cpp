#include "LocalCa.h"

#include <QDebug>
#include <QFile>
#include <QProcess>

namespace marlix::test {

LocalCa::LocalCa(const QStringList& names)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), QStringList{QStringLiteral(MARLIX_LOCAL_CA), m_folder.path()} + names);
    m_ok = script.waitForFinished(30'000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    if (!m_ok)
        qWarning().noquote() << "local-ca.sh failed:" << script.readAll();
}

QStringList LocalCa::serverArguments() const
{
    return {QStringLiteral("--tls-listen"), QStringLiteral("127.0.0.1:0"),
            QStringLiteral("--tls-cert"),   certificate(),
            QStringLiteral("--tls-key"),    key()};
}

bool LocalCa::copyTo(const QString& certificatePath, const QString& keyPath) const
{
    const auto replace = [](const QString& from, const QString& to) {
        return to.isEmpty() || ((!QFile::exists(to) || QFile::remove(to)) && QFile::copy(from, to));
    };
    return replace(certificate(), certificatePath) && replace(key(), keyPath);
}

} // namespace marlix::test
