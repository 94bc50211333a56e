#ifndef FUZZ_QUIET_H
#define FUZZ_QUIET_H

// The library and the compiler print as they go: warnings and errors on
// standard error, dumps, log lines and a few messages on standard output.
// Nearly every fuzz input makes some, and a long run would write gigabytes
// of them. While a Quiet lives, both streams go to /dev/null; what the
// fuzzer and the sanitizers report does not go through them. With
// FUZZ_VERBOSE set in the environment nothing is silenced, for looking at
// what one input says.
#include <cstdio>
#include <cstdlib>

class Quiet
{
  public:
    Quiet() : out_(stdout), err_(stderr)
    {
        static FILE *sink = std::getenv("FUZZ_VERBOSE") ? nullptr : std::fopen("/dev/null", "w");
        if (sink) {
            std::fflush(stdout);
            std::fflush(stderr);
            stdout = sink;
            stderr = sink;
        }
    }
    ~Quiet()
    {
        std::fflush(stdout);
        stdout = out_;
        stderr = err_;
    }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;

  private:
    FILE *out_;
    FILE *err_;
};

#endif
