#pragma once

#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace marlix::server {

// The server's side of TLS: its certificate chain and key, TLS 1.2 and 1.3 only, the library's
// recommended ciphers. Connections made before a reload keep the certificate they were made with.
class TlsContext
{
public:
    // Throws std::runtime_error saying which file is wrong and why.
    TlsContext(std::string certificateFile, std::string keyFile);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // Reads the certificate and the key again. On failure the ones in use stay and the reason is
    // returned; an empty string means the new ones are in use.
    std::string reload();

    // A fresh TLS session for an accepted socket, in server mode; nullptr when out of memory.
    SSL* newSession(int socket) const;

private:
    std::string m_certificateFile;
    std::string m_keyFile;
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> m_context;
};

// What OpenSSL last reported on this thread, emptied; for the log.
std::string takeTlsErrors();

} // namespace marlix::server
