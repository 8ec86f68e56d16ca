#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace marlix::test {

// A certificate authority of the test's own and a server certificate it signs for the names
// (127.0.0.1 and localhost unless given), made by scripts/local-ca.sh as the run script makes them.
class LocalCa
{
public:
    explicit LocalCa(const QStringList& names = {});

    // False (with openssl's output as a warning) when the files could not be made.
    bool ok() const { return m_ok; }
    QString authority() const { return m_folder.filePath(QStringLiteral("ca.pem")); }
    QString certificate() const { return m_folder.filePath(QStringLiteral("server.pem")); }
    QString key() const { return m_folder.filePath(QStringLiteral("server.key")); }
    // --tls-cert and --tls-key for marlix-lobbyd, with a TLS port of its own.
    QStringList serverArguments() const;

private:
    QTemporaryDir m_folder;
    bool m_ok = false;
};

// The certificate and key files a server is started with, in a folder of their own, so that a test
// can replace them as an operator's renewal does.
class ServedCertificate
{
public:
    explicit ServedCertificate(const LocalCa& first) { m_ok = renewWith(first); }

    bool ok() const { return m_ok; }
    QStringList serverArguments() const;
    // Puts the authority's certificate and key (or only its key) in place of the files.
    bool renewWith(const LocalCa& ca, bool keyOnly = false) const;

private:
    QTemporaryDir m_folder;
    bool m_ok = false;
};

} // namespace marlix::test
