// Compiles arbitrary text as ActionScript at versions 4, 6 and 7. The
// compiler reports through its hooks; here they only format the message.
#include "action/jalaction.h"
#include "fuzz/quiet.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

__attribute__((format(printf, 1, 2))) static void quiet(const char *format, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    SWF_error = quiet;
    SWF_warn = quiet;
    const std::string source(reinterpret_cast<const char *>(data), size);
    for (int version : {4, 6, 7}) {
        unsigned char *out = nullptr;
        int len = 0;
        if (compileSWFActionCode(source.c_str(), version, &out, &len) != 1 && (out || len))
            std::abort();
        if (len < 0 || (len > 0 && !out))
            std::abort();
        std::free(out);
    }
    return 0;
}
