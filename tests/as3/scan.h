#ifndef TESTS_AS3_SCAN_H
#define TESTS_AS3_SCAN_H

// Runs ActionScript 3 compiler code inside the test: an error ends the call
// instead of the process, with what it printed kept.
#include <gtest/gtest.h>

#include <string>

#include "as3/common.h"
#include "as3/files.h"
#include "base/mem.h"

namespace as3scan
{

struct Exited {
    int status;
};

// Runs f with the exit hook set and standard error captured.
struct Outcome {
    bool exited = false;
    int status = 0;
    std::string err;
};

template <class F> Outcome run(F f)
{
    Outcome o;
    jal_exit_hook = [](int status) { throw Exited{status}; };
    testing::internal::CaptureStderr();
    try {
        f();
    } catch (const Exited &e) {
        o.exited = true;
        o.status = e.status;
    }
    o.err = testing::internal::GetCapturedStderr();
    jal_exit_hook = nullptr;
    return o;
}

// The first line of what an error printed, without the position prefix.
inline std::string message(const Outcome &o)
{
    std::string line = o.err.substr(0, o.err.find('\n'));
    size_t at = line.find(": error: ");
    return at == std::string::npos ? line : line.substr(at + 9);
}

} // namespace as3scan

#endif
