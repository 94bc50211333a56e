#include "tessel/cursor.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/mem.h"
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
    if (file[pos].type == END)
        syntaxerror("unexpected end of file");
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
    do {
        readToken();
    } while (type != COMMAND);
    pushBack();
}

bool noMoreTokens()
{
    return file[pos].type == END;
}

// Prints "<script>", line L column C: <kind>- <message>.
static void report(const char *kind, const char *format, va_list ap) __attribute__((format(printf, 2, 0)));
static void report(const char *kind, const char *format, va_list ap)
{
    char message[1024];
    vsnprintf(message, sizeof message, format, ap);
    fprintf(stderr, "\"%s\", line %d column %d: %s- %s\n", filename ? filename : "-", line, column, kind,
            message);
}

void syntaxerror(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    report("error", format, ap);
    va_end(ap);
    // Cleared first, so that a failure inside the clean-up cannot recurse.
    if (void (*hook)() = cleanUp) {
        cleanUp = nullptr;
        hook();
    }
    jal_exit(1);
}

void warning(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    report("warning", format, ap);
    va_end(ap);
}
