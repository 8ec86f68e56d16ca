#include "load/LoadShared.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "wire/EncryptIt.h"

namespace marlix::load {

std::int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

QByteArray wireLine(const QByteArray& plain)
{
    return Encrypt(plain) + '\n';
}

QByteArray playerName(char group, int number)
{
    return group + QByteArray::number(number).rightJustified(5, '0');
}

Command simple(Order what)
{
    Command command;
    command.order = what;
    return command;
}

} // namespace marlix::load
