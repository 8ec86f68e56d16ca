#include "TlsContext.h"

#include <stdexcept>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace marlix::server {

namespace {

using ContextPointer = std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)>;

ContextPointer makeContext(const std::string& certificateFile, const std::string& keyFile)
{
    ContextPointer context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!context)
        throw std::runtime_error("cannot set up TLS: " + takeTlsErrors());
    SSL_CTX* ctx = context.get();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    // Renegotiation lets a client make the server redo its costliest work on one connection.
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    // An idle connection gives its record buffers back; thousands of players mostly sit idle.
    // Output is written as far as the socket takes it and retried from wherever the unsent bytes
    // have moved to since.
    SSL_CTX_set_mode(ctx,
                     SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Players reconnect rarely; a resumption cache would be memory an attacker fills.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(ctx, 0);
    if (SSL_CTX_use_certificate_chain_file(ctx, certificateFile.c_str()) != 1)
        throw std::runtime_error("cannot use the certificate " + certificateFile + ": " + takeTlsErrors());
    // The key is checked against the certificate as it is taken.
    if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        if (ERR_GET_REASON(ERR_peek_last_error()) == X509_R_KEY_VALUES_MISMATCH) {
            ERR_clear_error();
            throw std::runtime_error("the key " + keyFile + " does not belong to the certificate " + certificateFile);
        }
        throw std::runtime_error("cannot use the key " + keyFile + ": " + takeTlsErrors());
    }
    return context;
}

} // namespace

std::string takeTlsErrors()
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        if (!text.empty())
            text += "; ";
        text += reason;
    }
    return text.empty() ? "no reason given" : text;
}

TlsContext::TlsContext(std::string certificateFile, std::string keyFile)
    : m_certificateFile(std::move(certificateFile)), m_keyFile(std::move(keyFile)),
      m_context(makeContext(m_certificateFile, m_keyFile))
{}

TlsContext::~TlsContext() = default;

std::string TlsContext::reload()
{
    try {
        m_context = makeContext(m_certificateFile, m_keyFile);
        return {};
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

SSL* TlsContext::newSession(int socket) const
{
    SSL* session = SSL_new(m_context.get());
    if (!session)
        return nullptr;
    if (SSL_set_fd(session, socket) != 1) {
        SSL_free(session);
        return nullptr;
    }
    SSL_set_accept_state(session);
    return session;
}

} // namespace marlix::server
