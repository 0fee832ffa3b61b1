#pragma once
// The properties a target checks. A broken one is a finding: under the fuzzer it aborts (so the
// input is kept as a crash); the replay test installs a handler that turns it into a failure.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

using FuzzFailureHandler = void (*)(const char* message);

// The handler must not return (it aborts or throws); null restores the aborting one.
void setFuzzFailureHandler(FuzzFailureHandler handler);
[[noreturn]] void fuzzCheckFailed(const char* what, const char* file, int line);

#define FUZZ_CHECK(condition, what) \
    ((condition) ? void() : fuzzCheckFailed(what, __FILE__, __LINE__))

// A copy of the bytes: readers may rely on QByteArray's terminating NUL, which raw data lacks.
inline QByteArray fuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}
