#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include <QByteArray>

namespace marlix::load {

// What a line costs at the least: one write() of its bytes to a loopback connection, from one
// thread, while another thread drains the far ends. Measured between the server's rounds, so a
// machine that slows down shows in both figures.
class BareLoopback
{
public:
    explicit BareLoopback(int connections);
    ~BareLoopback();
    BareLoopback(const BareLoopback&) = delete;
    BareLoopback& operator=(const BareLoopback&) = delete;

    double linesPerCpuSecond(const QByteArray& line, std::chrono::milliseconds wall);

private:
    std::vector<int> m_writers;
    std::vector<int> m_readers;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_drain;
};

} // namespace marlix::load
