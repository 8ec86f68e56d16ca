#include "load/LoadShared.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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

Child startChild(std::vector<std::string> args, ChildPipe pipe)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) < 0)
        throw RunFailure(systemError("pipe"));
    // The child reads the pipe's first end, or writes its second.
    const int childEnd = pipe == ChildPipe::Input ? pipeFds[0] : pipeFds[1];
    const int ownEnd = pipe == ChildPipe::Input ? pipeFds[1] : pipeFds[0];
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const int pid = fork();
    if (pid == 0) {
        // A child left behind by a run that was killed would hold its port and descriptors.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (pipe == ChildPipe::Input) {
            dup2(childEnd, STDIN_FILENO);
        } else {
            dup2(childEnd, STDOUT_FILENO);
            dup2(childEnd, STDERR_FILENO);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ::close(childEnd);
    if (pid < 0) {
        ::close(ownEnd);
        throw RunFailure(systemError("cannot start " + args.front()));
    }
    return {pid, ownEnd};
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
