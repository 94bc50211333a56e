#ifndef FUZZ_FUZZ_EXIT_H
#define FUZZ_FUZZ_EXIT_H

// What the fuzz targets do about the library's fatal exits (jal_exit_hook):
// take them as a finding, jump back, or end the input by throwing; and the
// inputs that are not fed to a reader whose exit is its documented behaviour.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

// A fatal exit of the library is a finding, not an expected outcome.
[[noreturn]] inline void exit_is_a_bug(int)
{
    std::abort();
}

// A fatal exit that the target expects for some inputs returns to the
// setjmp(fatal_exit) around the call.
inline jmp_buf fatal_exit;

[[noreturn]] inline void jumpExit(int)
{
    std::longjmp(fatal_exit, 1);
}

// A script error ends the program; in a fuzz target it ends the input.
struct Exited {
    int status;
};

[[noreturn]] inline void throwExit(int status)
{
    throw Exited{status};
}

// Standard input (.include -, a file named /dev/stdin) must not wait for a
// terminal.
inline void stdinFromDevNull()
{
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) {
        dup2(null, 0);
        close(null);
    }
}

// The inflating reader ends the program on a broken zlib stream, which is
// its documented behaviour; such inputs are not fed to it.
inline bool complete_zlib_stream(const uint8_t *data, size_t size)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    std::vector<uint8_t> out(65536);
    zs.next_in = const_cast<uint8_t *>(data);
    zs.avail_in = static_cast<uInt>(size);
    int ret = Z_OK;
    size_t total = 0;
    while (ret == Z_OK && total < (16u << 20)) {
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        ret = inflate(&zs, Z_NO_FLUSH);
        total += out.size() - zs.avail_out;
        if (ret == Z_BUF_ERROR && zs.avail_in == 0)
            break;
    }
    inflateEnd(&zs);
    return ret == Z_STREAM_END;
}

#endif
