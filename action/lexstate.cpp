#include "action/lexstate.h"

#include "action/compile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

SWFPlacedMsgFunc SWF_placed = nullptr;

// The scanner of the compilation that runs, for the place of the code
// generator's errors.
static LexState *running = nullptr;

void lexStart(LexState *s, const char *source, int debug)
{
    running = s;
    checkByteOrder();
    s->lexBuffer = source;
    s->lexBufferLen = static_cast<long>(std::strlen(source));
    s->sLineNumber = 0;
    s->column = 0;
    std::memset(s->msgbufs, 0, sizeof s->msgbufs);
    s->msgline = s->msgbufs[0];
    s->debug = debug;
    s->atEnd = 0;
}

int lexRead(LexState *s, char *buf, int max)
{
    long n = s->lexBufferLen < 8192 ? s->lexBufferLen : 8192;
    if (n > max)
        n = max;
    if (n > 0) {
        std::memcpy(buf, s->lexBuffer, n);
        s->lexBuffer += n;
        s->lexBufferLen -= n;
    }
    return static_cast<int>(n);
}

void lexChar(LexState *s, int c)
{
    if (s->column < 1023)
        s->msgline[s->column] = static_cast<char>(c);
    s->column++;
}

void lexCount(LexState *s, const char *text, int n)
{
    if (s->debug)
        std::fwrite(text, 1, n, stdout);
    for (int i = 0; i < n; i++)
        lexChar(s, text[i]);
}

static void terminateLine(LexState *s)
{
    s->msgline[s->column < 1023 ? s->column : 1023] = 0;
}

void lexNewline(LexState *s)
{
    terminateLine(s);
    s->sLineNumber++;
    s->column = 0;
    s->msgline = s->msgline == s->msgbufs[0] ? s->msgbufs[1] : s->msgbufs[0];
}

// The caret stands under the last character consumed, at most at the end of
// the part of the line that is kept.
static int caretColumn(const LexState *s)
{
    return s->column < 1023 ? s->column : 1023;
}

static int lineNumber(const LexState *s)
{
    return s->sLineNumber + 1;
}

void lexWarning(LexState *s, const char *msg)
{
    if (SWF_placed) {
        SWF_placed(0, lineNumber(s), caretColumn(s), msg);
        return;
    }
    const char *prev = s->msgline == s->msgbufs[0] ? s->msgbufs[1] : s->msgbufs[0];
    if (s->sLineNumber)
        SWF_warn("\n%s", prev);
    terminateLine(s);
    SWF_warn("\n%s", s->msgline);
    SWF_warn("\n%*s", caretColumn(s), "^");
    SWF_warn("\nLine %4.4d:  Reason: '%s' \n", s->sLineNumber + 1, msg);
}

void lexUnrecognized(LexState *s, const char *text)
{
    if (SWF_placed) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "Unrecognized character: %s", text);
        SWF_placed(1, lineNumber(s), s->column + 1, reason);
        return;
    }
    SWF_error("Unrecognized character: %s\n", text);
}

void lexCodeError(const char *format, ...)
{
    char reason[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(reason, sizeof reason, format, ap);
    va_end(ap);
    if (SWF_placed && running) {
        size_t n = std::strlen(reason);
        while (n > 0 && reason[n - 1] == '\n')
            reason[--n] = 0;
        SWF_placed(1, lineNumber(running), caretColumn(running), reason);
    } else {
        SWF_error("%s", reason);
    }
}

void lexError(LexState *s, const char *token, const char *msg)
{
    bool atToken = !s->atEnd && token && *token;
    if (SWF_placed) {
        if (!atToken && std::strcmp(msg, "syntax error") == 0)
            msg = "Unexpected EOF found while looking for input.";
        SWF_placed(1, lineNumber(s), caretColumn(s), msg);
        return;
    }
    if (atToken) {
        terminateLine(s);
        // The message is printed as one piece of at most 1022 characters: of
        // a long line only its last 400 characters before the caret are
        // shown, so that the reason is never cut off.
        const char *text = s->msgline;
        int caret = caretColumn(s);
        if (caret > 400) {
            text += caret - 400;
            caret = 400;
        }
        SWF_error("\n%s\n%*s\nLine %i:  Reason: '%s'\n", text, caret, "^", s->sLineNumber + 1, msg);
    } else if (std::strcmp(msg, "syntax error") == 0) {
        SWF_error("\nLine %d: Reason: 'Unexpected EOF found while looking for input.'\n", s->sLineNumber + 1);
    } else {
        SWF_error("\nLine %d:  Reason: '%s'\n", s->sLineNumber + 1, msg);
    }
}

// The value of n hexadecimal digits at p, or -1 when they are not all there.
static long hexDigits(const char *p, int n)
{
    long v = 0;
    for (int i = 0; i < n; i++) {
        char c = p[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// The character of \uXXXX (with a second \uXXXX for the low half of a
// surrogate pair) or \xXX at r, which points at the u or x; -1 when the
// digits are not there or give no character that a string can hold.
// `used` receives the number of characters after the backslash.
static long escapedChar(const char *r, int *used)
{
    long c = hexDigits(r + 1, *r == 'u' ? 4 : 2);
    *used = *r == 'u' ? 5 : 3;
    if (*r == 'u' && c >= 0xD800 && c <= 0xDBFF) {
        long low = r[5] == '\\' && r[6] == 'u' ? hexDigits(r + 7, 4) : -1;
        if (low < 0xDC00 || low > 0xDFFF)
            return -1;
        *used = 11;
        return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    if (c == 0 || (c >= 0xDC00 && c <= 0xDFFF))
        return -1;
    return c;
}

// Writes the character: UTF-8 in movies of version 6 and above, whose
// strings are UTF-8; below, a character up to 255 is its own byte.
static char *putChar(char *w, long c)
{
    if (c < 0x80 || (c < 0x100 && SWF_versionNum < 6)) {
        *w++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *w++ = static_cast<char>(0xC0 | (c >> 6));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *w++ = static_cast<char>(0xE0 | (c >> 12));
        *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *w++ = static_cast<char>(0xF0 | (c >> 18));
        *w++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return w;
}

char *lexUnescape(LexState *s, const char *text, int n)
{
    char *str = compileStrndup(text, n);
    char *w = str;
    for (const char *r = str; *r; r++) {
        if (*r != '\\' || !r[1]) {
            *w++ = *r;
            continue;
        }
        switch (*++r) {
        case 'b':
            *w++ = '\b';
            break;
        case 'f':
            *w++ = '\f';
            break;
        case 'n':
            *w++ = '\n';
            break;
        case 'r':
            *w++ = '\r';
            break;
        case 't':
            *w++ = '\t';
            break;
        case 'u':
        case 'x': {
            int used;
            long c = escapedChar(r, &used);
            if (c < 0) {
                lexWarning(s, "unsupported escape sequence");
                *w++ = *r;
                break;
            }
            w = putChar(w, c);
            r += used - 1;
            break;
        }
        default:
            *w++ = *r;
            break;
        }
    }
    *w = 0;
    return str;
}
