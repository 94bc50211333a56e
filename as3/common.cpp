/*
 * Formats compiler messages and sends them either to the caller's hook or to standard error with
 * the current source position. Errors and warnings meet in report; warnings pass a verbosity test
 * first, while an error ends the run whether it was shown or not. The scanner's trace goes its own
 * way and never reaches the hook.
 */
#include "as3/common.h"

#include "base/mem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

char *current_filename;
char *current_filename_short;
char *current_filename_long;
int current_line;
int current_column;
int as3_verbosity = 1;
void (*as3_message_hook)(const char *kind, const char *text, int line, int column);

namespace
{

// Every message text is formatted into this size; longer texts are cut.
constexpr int message_size = 1024;

// The file name can still be null when a message comes before any file is entered.
const char *shown(const char *name)
{
    return name ? name : "";
}

// "file:line:column: kind: text" on standard error.
__attribute__((format(printf, 2, 0))) void report(const char *kind, const char *format, va_list ap)
{
    char buf[message_size];
    std::vsnprintf(buf, sizeof buf, format, ap);
    if (as3_message_hook) {
        as3_message_hook(kind, buf, current_line, current_column);
        return;
    }
    std::fprintf(stderr, "%s:%d:%d: %s: %s\n", shown(current_filename), current_line, current_column, kind,
                 buf);
}

// A warning, shown from the given verbosity on.
__attribute__((format(printf, 2, 0))) void warn(int verbosity, const char *format, va_list ap)
{
    if (as3_verbosity < verbosity)
        return;
    report("warning", format, ap);
    std::fflush(stderr);
}

} // namespace

void as3_error(const char *format, ...)
{
    if (as3_verbosity >= 0) {
        va_list ap;
        va_start(ap, format);
        report("error", format, ap);
        va_end(ap);
        // With a hook the caller does its own printing, so the path line is left out.
        if (!as3_message_hook)
            std::fprintf(stderr, "%s\n", shown(current_filename_long));
        std::fflush(stderr);
    }
    // Outside the verbosity test, because callers count on this function not returning.
    jal_exit(1);
}

void as3_warning(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    warn(1, format, ap);
    va_end(ap);
}

void as3_softwarning(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    warn(2, format, ap);
    va_end(ap);
}

void a3_error(const char *text)
{
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    as3_error("%s", text);
}

void internal_error(const char *file, int line, const char *function)
{
    as3_error("internal error in %s, %s:%d", function, file, line);
}

void tokenizer_trace(const char *format, ...)
{
    if (as3_verbosity < 3)
        return;
    char buf[message_size];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    size_t len = std::strlen(buf);
    // Strips every line end at the tail, so that the print below adds exactly one.
    while (len > 0 && buf[len - 1] == '\n')
        buf[--len] = 0;
    std::fprintf(stderr, "(tokenizer) %s\n", buf);
    std::fflush(stderr);
}
