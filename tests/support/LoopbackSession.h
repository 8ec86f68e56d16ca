#pragma once

#include "support/HeadlessSession.h"
#include "support/LoopbackLobbyServer.h"

namespace marlix::test {

struct LoopbackHolder
{
    explicit LoopbackHolder(const QHostAddress& address) : server(nullptr, address) {}
    LoopbackLobbyServer server;
};

// The headless session against a loopback lobby that answers every login with success.
struct LoopbackSession : LoopbackHolder, HeadlessSession
{
    explicit LoopbackSession(const QHostAddress& serverAddress = QHostAddress::LocalHost)
        : LoopbackHolder(serverAddress), HeadlessSession(QStringLiteral("127.0.0.1"), server.port())
    {}

    // Logs in with the password "pw"; own: the record the server answers with (its name set here).
    bool logIn(const QByteArray& name, TVexaUser own = {})
    {
        own.UserName = name;
        server.respond("LOGIN|", {"LOGIN|SUCCESS|" + own.Write()});
        return HeadlessSession::logIn(name, "pw");
    }
};

} // namespace marlix::test
