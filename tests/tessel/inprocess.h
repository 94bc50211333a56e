#ifndef TESTS_TESSEL_INPROCESS_H
#define TESTS_TESSEL_INPROCESS_H

// Runs compiler code inside the test: a script error ends the call instead
// of the process, and what went to standard error is kept.
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/dict.h"
#include "base/mem.h"
#include "base/strings.h"
#include "tessel/tessel.h"

namespace inprocess
{

struct Exited {
    int status;
};

struct Outcome {
    bool exited = false; // a script error stopped it
    std::string err;     // standard error
};

template <class F> Outcome run(F f)
{
    Outcome o;
    filename = "t.tes";
    jal_exit_hook = [](int status) { throw Exited{status}; };
    testing::internal::CaptureStderr();
    try {
        f();
    } catch (const Exited &) {
        o.exited = true;
    }
    o.err = testing::internal::GetCapturedStderr();
    jal_exit_hook = nullptr;
    return o;
}

// The map a command handler receives.
inline StringMap *arguments(std::initializer_list<std::pair<const char *, const char *>> values)
{
    StringMap *map = static_cast<StringMap *>(jal_alloc(sizeof(StringMap)));
    map_init(map);
    for (const auto &[name, value] : values)
        map_put(map, string_new2(name), string_new2(value));
    return map;
}

// "t.tes", line L column C: <message>, as the diagnostics print it before any
// token is read.
inline std::string error(const std::string &message)
{
    return "\"t.tes\", line 0 column 0: error- " + message + "\n";
}

inline std::string warning(const std::string &message)
{
    return "\"t.tes\", line 0 column 0: warning- " + message + "\n";
}

} // namespace inprocess

#endif
