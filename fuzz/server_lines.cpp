// The server's line handler: four connections send any lines, log in, leave and come back, while
// time passes. Every line the server delivers is one whole scrambled line that a client's catalogue
// knows; who is online stays consistent; once everybody has left, nothing is left behind.
//
// The accounts live in memory and answer through a queue that the routing thread runs between lines,
// as the real service posts its answers: storage and hashing are not what is fuzzed here.
#include "ServerHarness.h"

using namespace marlix::fuzz;

// Each input line is one step (see Lobby::step).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Lobby lobby;
    for (const QByteArray& step : bytesOf(data, size).split('\n')) {
        if (!step.isEmpty())
            lobby.step(step);
    }
    lobby.end();
    return 0;
}
