#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace marlix::load {

// The soak's real lobby client (soak_client), a program of its own that logs in to the server on
// port and writes its figures to this program's standard output. It stays as long as its standard
// input, a pipe from here, is open.
class ClientProcess
{
public:
    ClientProcess(const std::filesystem::path& program, std::uint16_t port);
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    // Whether it is still running.
    bool running();
    // Closes its input, which tells it to report and end; false when it failed or did not end
    // within a minute.
    bool finish();

private:
    pid_t m_pid = -1;
    int m_input = -1;
};

} // namespace marlix::load
