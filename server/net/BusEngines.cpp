#include "BusEngines.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "net/NatsBus.h"
#include "net/RedisBus.h"

namespace marlix::server {

namespace {

struct Scheme
{
    BusAddress::Engine engine;
    const char* prefix;
    int defaultPort;
};

// In the order of the engines.
constexpr std::array<Scheme, 2> kSchemes{
    {{BusAddress::Engine::Redis, "redis://", 6379}, {BusAddress::Engine::Nats, "nats://", 4222}}};
// schemeOf indexes kSchemes by the enum value, so the entries must follow the enum's order; this
// checks that Nats sits at index 1.
static_assert(kSchemes[static_cast<std::size_t>(BusAddress::Engine::Nats)].engine == BusAddress::Engine::Nats);

const Scheme& schemeOf(BusAddress::Engine engine)
{
    return kSchemes[static_cast<std::size_t>(engine)];
}

// stoi must consume the whole text: "80x" stops after two of three characters and throws, as do
// "0", "70000", and anything stoi itself rejects.
int portNumber(const std::string& text)
{
    int port = 0;
    try {
        std::size_t used = 0;
        port = std::stoi(text, &used);
        if (used != text.size())
            port = 0;
    } catch (const std::exception&) {
        port = 0;
    }
    if (port < 1 || port > 65535)
        throw std::invalid_argument("'" + text + "' is not a port");
    return port;
}

} // namespace

BusAddress BusAddress::parse(const std::string& url)
{
    constexpr std::string_view kTls = "tls://";
    constexpr std::string_view kCa = "?ca=";
    if (url.rfind(kTls, 0) == 0) {
        const std::size_t query = url.find(kCa);
        BusAddress address = parse("nats://" + url.substr(kTls.size(), query - kTls.size()));
        address.tls = true;
        if (query != std::string::npos)
            address.caFile = url.substr(query + kCa.size());
        return address;
    }
    for (const Scheme& scheme : kSchemes) {
        const std::string prefix = scheme.prefix;
        if (url.rfind(prefix, 0) != 0)
            continue;
        BusAddress address;
        address.engine = scheme.engine;
        address.host = url.substr(prefix.size());
        address.port = scheme.defaultPort;
        // A secret may hold '@' and ':', a host neither.
        if (const auto at = address.host.rfind('@'); at != std::string::npos) {
            const std::string credentials = address.host.substr(0, at);
            address.host.erase(0, at + 1);
            // Splits at the first ':', so a password may hold ':': "a:b:c@h" gives user "a",
            // password "b:c". Without a colon the whole part is the secret and the user stays
            // empty.
            const auto colon = credentials.find(':');
            address.user = colon == std::string::npos ? std::string() : credentials.substr(0, colon);
            address.password = colon == std::string::npos ? credentials : credentials.substr(colon + 1);
            if (address.password.empty())
                throw std::invalid_argument("no password after '" + address.user + ":' in the bus address");
        }
        if (const auto colon = address.host.rfind(':'); colon != std::string::npos) {
            address.port = portNumber(address.host.substr(colon + 1));
            address.host.resize(colon);
        }
        if (address.host.empty())
            throw std::invalid_argument("no host in '" + url + "'");
        return address;
    }
    throw std::invalid_argument("expected redis://[USER:PASSWORD@]HOST:PORT, nats://[USER:PASSWORD@]HOST:PORT or "
                                "tls://[USER:PASSWORD@]HOST:PORT[?ca=FILE], not '" +
                                url + "'");
}

std::string BusAddress::url() const
{
    return (tls ? "tls://" : schemeOf(engine).prefix) + host + ':' + std::to_string(port);
}

std::unique_ptr<EngineBus> openBus(asio::io_context& io, const BusAddress& address,
                                   std::function<void(const QByteArray&)> log)
{
    // Any engine other than Nats gets a RedisBus.
    if (address.engine == BusAddress::Engine::Nats)
        return std::make_unique<NatsBus>(io, address, std::move(log));
    return std::make_unique<RedisBus>(io, address, std::move(log));
}

} // namespace marlix::server
