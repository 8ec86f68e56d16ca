#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>

// Every target defines this entry; libFuzzer calls it with its inputs, the replay driver with the files
// of the target's corpus and crash folders.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace marlix::fuzz {

// A property that does not hold ends the run as a crash would, so the fuzzer keeps the input.
[[noreturn]] inline void propertyFailed(const char* file, int line, const char* condition)
{
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, condition);
    std::abort();
}

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace marlix::fuzz

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            marlix::fuzz::propertyFailed(__FILE__, __LINE__, #condition);                                              \
    } while (false)
