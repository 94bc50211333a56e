#include "tessel/cursor.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/mem.h"
#include "tessel/libraries.h"
#include "tessel/movie.h"
#include "tessel/tessel.h"

ScriptCursor scriptCursor;

static void setCurrent(const Token &t)
{
    type = t.type;
    text = t.text;
    textlen = static_cast<int>(strlen(t.text));
    line = t.line;
    column = t.column;
}

void readToken()
{
    if (file[pos].type == END) {
        // A script that ends inside a block is told which one.
        s_close();
        syntaxerror("unexpected end of file");
    }
    setCurrent(file[pos]);
    pos++;
}

void pushBack()
{
    if (!pos)
        syntaxerror("internal error 3");
    pos--;
    // Messages after a push back name the token before the one given back.
    setCurrent(file[pos ? pos - 1 : 0]);
}

void skipParameters()
{
    while (!noMoreTokens()) {
        readToken();
        if (type == COMMAND) {
            pushBack();
            return;
        }
    }
}

bool noMoreTokens()
{
    return file[pos].type == END;
}

void dropReadTokens()
{
    const int kBack = 2;
    if (pos <= kBack)
        return;
    int first = pos - kBack;
    file = dropTokensBefore(first);
    pos -= first;
}

namespace
{

Place currentPlace()
{
    return Place{filename, line, column};
}

// Prints "<file>", line L column C: <kind>- <message>.
__attribute__((format(printf, 3, 0))) void report(const Place &place, const char *kind, const char *format,
                                                  va_list ap)
{
    // What a library was saying is not shown in place of the script's own
    // message.
    LibraryOutput::stop();
    char message[1024];
    vsnprintf(message, sizeof message, format, ap);
    const char *name = place.file ? place.file : filename ? filename : "-";
    fprintf(stderr, "\"%s\", line %d column %d: %s- %s\n", name, place.line, place.column, kind, message);
}

[[noreturn]] void fail()
{
    // Cleared first, so that a failure inside the clean-up cannot recurse.
    if (void (*hook)() = cleanUp) {
        cleanUp = nullptr;
        hook();
    }
    jal_exit(1);
}

} // namespace

void syntaxerror(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    report(currentPlace(), "error", format, ap);
    va_end(ap);
    fail();
}

void warning(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    report(currentPlace(), "warning", format, ap);
    va_end(ap);
}

void syntaxerrorAt(const Place &place, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    report(place, "error", format, ap);
    va_end(ap);
    fail();
}

void warningAt(const Place &place, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    report(place, "warning", format, ap);
    va_end(ap);
}
