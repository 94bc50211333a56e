// Entry point of the ActionScript compiler and its default message printers.
#include "action/compile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Null until a caller sets it or the first compilation puts in the default printer, which then
// stays for later compilations.
SWFMsgFunc SWF_error = nullptr;
SWFMsgFunc SWF_warn = nullptr;

// Prints a message cut to 1022 characters and ending in exactly one newline.
__attribute__((format(printf, 2, 0))) static void printMessage(const char *prefix, const char *format,
                                                               va_list ap)
{
    // vsnprintf gets 1023, so the text ends at index 1021 at the latest; that leaves room for the
    // newline at 1022 and the null at 1023.
    char buf[1024];
    std::vsnprintf(buf, 1023, format, ap);
    size_t n = std::strlen(buf);
    while (n > 0 && buf[n - 1] == '\n')
        n--;
    buf[n] = '\n';
    buf[n + 1] = 0;
    std::fprintf(stderr, "%s%s", prefix, buf);
}

void print_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    printMessage("error: ", format, ap);
    va_end(ap);
}

void print_warn(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    printMessage("warning: ", format, ap);
    va_end(ap);
}

// A break or continue that no construct took would jump to a random place.
static void checkLeftoverJumps(int status, const ActionBuffer *result)
{
    // A construct that takes a jump removes it from the list, so whatever is left still holds its
    // placeholder offset. After an earlier failure the check is skipped, as the result is dropped
    // anyway.
    if (status == 0 && !compileFailed && result && result->njumps > 0)
        compileError("break or continue outside a loop");
}

// Returns 1 and hands the caller a malloc'ed block in *out, or returns 0 with *out null and
// *outlen 0.
int compileSWFActionCode(const char *source, int version, unsigned char **out, int *outlen)
{
    *out = nullptr;
    *outlen = 0;
    SWF_versionNum = version;
    if (!SWF_error)
        SWF_error = print_error;
    if (!SWF_warn)
        SWF_warn = print_warn;
    // Must come before compileErrorAt is set below, because the reset clears it along with
    // compileFailed.
    compilerReset();
    if (!source)
        source = "";

    ActionBuffer *result = nullptr;
    int status;
    if (version == 4) {
        swf4ParseInit(source, 0);
        compileErrorAt = swf4error;
        status = swf4parse(&result);
        checkLeftoverJumps(status, result);
        swf4LexEnd();
    } else {
        swf5ParseInit(source, 0);
        compileErrorAt = swf5error;
        status = swf5parse(&result);
        checkLeftoverJumps(status, result);
        swf5LexEnd();
    }
    if (status != 0 || compileFailed || !result) {
        compilerReset();
        return 0;
    }
    *outlen = bufferLength(result);
    *out = result->buffer;
    // Releasing takes the buffer off the live list but keeps its bytes. Without this step the
    // reset that follows would free the block just stored in *out.
    bufferRelease(result);
    compilerReset();
    return 1;
}
