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

namespace {

QStringList tlsArguments(const QString& certificate, const QString& key)
{
    return {QStringLiteral("--tls-listen"), QStringLiteral("127.0.0.1:0"),
            QStringLiteral("--tls-cert"),   certificate,
            QStringLiteral("--tls-key"),    key};
}

bool replace(const QString& from, const QString& to)
{
    return (!QFile::exists(to) || QFile::remove(to)) && QFile::copy(from, to);
}

} // namespace

QStringList LocalCa::serverArguments() const
{
    return tlsArguments(certificate(), key());
}

QStringList ServedCertificate::serverArguments() const
{
    return tlsArguments(m_folder.filePath(QStringLiteral("server.pem")),
                        m_folder.filePath(QStringLiteral("server.key")));
}

bool ServedCertificate::renewWith(const LocalCa& ca, bool keyOnly) const
{
    return (keyOnly || replace(ca.certificate(), m_folder.filePath(QStringLiteral("server.pem")))) &&
           replace(ca.key(), m_folder.filePath(QStringLiteral("server.key")));
}

} // namespace marlix::test
