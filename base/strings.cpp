/*
 * Builds, copies, compares and releases text held either as a CountedString or as a plain
 * NUL-terminated array. The by-value helpers only borrow the caller's bytes, while heap_form lays
 * out the one-block records and strdup_n makes the plain copies behind string_cstr, string_dup2,
 * string_dup and the q functions. Blocks come from two sources, malloc and jal_alloc, so check
 * which one a function uses before changing how its result is released. Where bytes are copied, a
 * negative length counts as 0.
 */
#include "base/strings.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/mem.h"

CountedString string_new(const char *text, int len)
{
    return CountedString{text, len};
}

CountedString string_new2(const char *text)
{
    if (!text)
        return CountedString{nullptr, 0};
    return CountedString{text, static_cast<int>(strlen(text))};
}

void string_set(CountedString *str, const char *text)
{
    str->str = text;
    str->len = text ? static_cast<int>(strlen(text)) : 0;
}

void string_set2(CountedString *str, const char *text, int len)
{
    str->str = text;
    str->len = len;
}

static char *inline_bytes(CountedString *s)
{
    return reinterpret_cast<char *>(s + 1);
}

// One block: the record, len bytes and a NUL. alloc is malloc or jal_alloc.
static CountedString *heap_form(const char *text, int len, void *(*alloc)(size_t))
{
    // Null text has no bytes to place, so the record stands alone and str stays null instead of
    // pointing behind it.
    if (!text) {
        CountedString *s = static_cast<CountedString *>(malloc(sizeof(CountedString)));
        s->str = nullptr;
        s->len = 0;
        return s;
    }
    if (len < 0)
        len = 0;
    CountedString *s =
        static_cast<CountedString *>(alloc(sizeof(CountedString) + static_cast<size_t>(len) + 1));
    char *bytes = inline_bytes(s);
    memcpy(bytes, text, static_cast<size_t>(len));
    bytes[len] = 0;
    s->str = bytes;
    s->len = len;
    return s;
}

static void *jal_alloc_size(size_t n)
{
    // jal_alloc takes an int, and a larger size would no longer fit it after the cast.
    if (n > 0x7FFFFFFF)
        jal_out_of_memory(static_cast<long long>(n));
    return jal_alloc(static_cast<int>(n));
}

CountedString *string_new3(const char *text, int len)
{
    return heap_form(text, len, malloc);
}

CountedString *string_new4(const char *text)
{
    // Unlike string_new3 this needs a real text, since strlen runs before heap_form can test for
    // null.
    return string_new3(text, static_cast<int>(strlen(text)));
}

CountedString *string_dup3(const CountedString *str)
{
    if (!str)
        return nullptr;
    return heap_form(str->str, str->len, jal_alloc_size);
}

void string_free(CountedString *str)
{
    if (!str)
        return;
    // Bytes right behind the record go with its block; any other text is a block of its own and is
    // freed first.
    if (str->str != inline_bytes(str))
        free(const_cast<char *>(str->str));
    free(str);
}

char *string_cstr(const CountedString *str)
{
    return strdup_n(str->str, str->len);
}

char *string_dup2(CountedString *str, const char *text, int len)
{
    char *copy = strdup_n(text, len);
    // The former pointer is overwritten, not freed, so an owner must release it beforehand.
    str->str = copy;
    str->len = len;
    return copy;
}

char *string_dup(CountedString *str, const char *text)
{
    int len = static_cast<int>(strlen(text));
    char *copy = strdup_n(text, len);
    str->str = copy;
    str->len = len;
    return copy;
}

bool string_equals(const CountedString *str, const char *text)
{
    size_t l = strlen(text);
    // A negative length equals no text, not even "". It is tested before the cast, which would
    // turn -1 into a huge size.
    if (str->len < 0 || l != static_cast<size_t>(str->len))
        return false;
    return l == 0 || memcmp(str->str, text, l) == 0;
}

bool string_equals2(const CountedString *a, const CountedString *b)
{
    if (a->len != b->len)
        return false;
    // Two lengths of 0 or less match without a look at the pointers, which may then be null.
    if (a->len <= 0 || a->str == b->str)
        return true;
    return memcmp(a->str, b->str, static_cast<size_t>(a->len)) == 0;
}

bool is(const char *text, const char *word)
{
    return !strcmp(text, word);
}

char *strdup_n(const char *text, int len)
{
    if (len < 0)
        len = 0;
    char *copy = static_cast<char *>(jal_alloc_size(static_cast<size_t>(len) + 1));
    // With length 0 text is never read, so it may be null.
    if (len)
        memcpy(copy, text, static_cast<size_t>(len));
    copy[len] = 0;
    return copy;
}

char *qstrndup(const char *text, int len)
{
    return strdup_n(text, len);
}

char *qstrdup(const char *text)
{
    if (!text)
        return nullptr;
    return strdup_n(text, static_cast<int>(strlen(text)));
}

char *concat2(const char *a, const char *b)
{
    size_t la = strlen(a), lb = strlen(b);
    char *s = static_cast<char *>(malloc(la + lb + 1));
    memcpy(s, a, la);
    // The extra byte is b's own NUL, which ends the result.
    memcpy(s + la, b, lb + 1);
    return s;
}

char *concat3(const char *a, const char *b, const char *c)
{
    size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
    char *s = static_cast<char *>(malloc(la + lb + lc + 1));
    memcpy(s, a, la);
    memcpy(s + la, b, lb);
    memcpy(s + la + lb, c, lc + 1);
    return s;
}

char *allocprintf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    // The first pass only measures. It uses up the argument list, hence the second va_start before
    // the real formatting.
    int len = vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    if (len < 0)
        len = 0;
    char *s = static_cast<char *>(malloc(static_cast<size_t>(len) + 1));
    va_start(ap, format);
    vsnprintf(s, static_cast<size_t>(len) + 1, format, ap);
    va_end(ap);
    return s;
}

int hex_digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char *string_escape(const CountedString *str)
{
    // Unsigned bytes keep 0x80 and above positive, for the range tests and as an index into hex.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(str->str);
    int len = str->len > 0 ? str->len : 0;
    size_t n = 0;
    // Measures with the same test as the loop that writes: 'a' and a newline need 1 + 3 = 4 bytes
    // and come out as a\0a.
    for (int i = 0; i < len; i++)
        n += (p[i] < 0x20 || p[i] >= 0x80) ? 3 : 1;
    char *out = static_cast<char *>(malloc(n + 1));
    char *o = out;
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < len; i++) {
        unsigned char c = p[i];
        if (c < 0x20 || c >= 0x80) {
            *o++ = '\\';
            *o++ = hex[c >> 4];
            *o++ = hex[c & 15];
        } else {
            *o++ = static_cast<char>(c);
        }
    }
    *o = 0;
    jal_check(static_cast<size_t>(o - out) == n);
    return out;
}

void freestring(void *ptr)
{
    jal_free(ptr);
}
