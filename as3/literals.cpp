/*
 * Turns the text of number, string and XML tokens into values. The number handlers leave an int or
 * a double in the shared a3_lval and return T_INT or T_FLOAT; an integer too large for an int goes
 * on as a double through float_token. Decimal text is first copied into one static buffer, so that
 * strtol and strtod get terminated text. A string is unescaped twice by the same code, once to
 * count its bytes and once to write them.
 */
#include "as3/literals.h"

#include "as3/common.h"
#include "as3/tokenizer.h"
#include "base/mem.h"
#include "base/strings.h"
#include "base/utf8.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace as3token;

namespace
{

// Shared by the nrbuf calls: the text in it lasts only until the next one.
char numberbuf[64];

const char *const overflow_warning = "integer overflow: %.*s (converted to Number)";

int float_token(double value)
{
    a3_lval.number_float = value;
    return T_FLOAT;
}

// The digits of an escape: at most `max` of them (0: any number) in the given
// base, from `*s` up to `end`. The value saturates at INT_MAX.
int escape_digits(const char *&s, const char *end, int base, int max, int *count)
{
    // Wider than the result, so that one more digit on a saturated value cannot overflow: INT_MAX
    // * 16 + 15 still fits.
    long long v = 0;
    int n = 0;
    while (s < end && (max == 0 || n < max)) {
        int d = base == 8 ? (*s >= '0' && *s <= '7' ? *s - '0' : -1) : hex_digit_value(*s);
        if (d < 0)
            break;
        v = v * base + d;
        // Clamped, but the loop goes on: the remaining digits are consumed, so a closing brace is
        // found after them, and the callers' range checks still reject the value.
        if (v > INT_MAX)
            v = INT_MAX;
        s++;
        n++;
    }
    if (count)
        *count = n;
    return static_cast<int>(v);
}

// The digits of \x and \u: "{digits}", or up to `max` digits.
int braced_or_digits(const char *&s, const char *end, int max, int *count)
{
    if (s == end)
        as3_error("invalid \\u or \\x at end of string");
    if (*s != '{')
        return escape_digits(s, end, 16, max, count);
    if (++s == end)
        as3_error("invalid \\u{ at end of string");
    int v = escape_digits(s, end, 16, 0, nullptr);
    if (s == end || *s != '}')
        as3_error("missing terminating '}'");
    s++;
    if (count)
        *count = -1; // braced: any length
    return v;
}

} // namespace

char *nrbuf(const char *text, int len)
{
    // One byte is kept for the terminator: 63 characters are the longest text.
    if (len >= static_cast<int>(sizeof numberbuf))
        as3_error("decimal number overflow");
    memcpy(numberbuf, text, static_cast<size_t>(len));
    numberbuf[len] = 0;
    return numberbuf;
}

int handleint(const char *text, int len)
{
    char *s = nrbuf(text, len);
    bool negative = s[0] == '-';
    const char *digits = s + negative;
    size_t n = strlen(digits);
    // At ten digits both texts have the same length, so strcmp orders them by value: 2147483647
    // stays an int, 2147483648 becomes a Number, and -2147483648 is still an int.
    if (n > 10 || (n == 10 && strcmp(digits, negative ? "2147483648" : "2147483647") > 0)) {
        as3_softwarning(overflow_warning, len, s);
        return float_token(strtod(s, nullptr));
    }
    if (negative) {
        a3_lval.number_int = static_cast<int32_t>(strtol(s, nullptr, 10));
        // Minus zero is a Number: no int holds it.
        if (a3_lval.number_int == 0)
            return float_token(-0.0);
    } else {
        uint32_t v = 0;
        for (const char *p = digits; *p; p++)
            v = v * 10 + static_cast<uint32_t>(*p - '0');
        a3_lval.number_int = static_cast<int32_t>(v);
    }
    return T_INT;
}

int handlehex(const char *text, int len)
{
    bool negative = text[0] == '-';
    // Past the sign and the two characters of the prefix.
    const char *digits = text + negative + 2;
    int n = len - negative - 2;
    if (n > 8) {
        double v = 0;
        for (int i = 0; i < n; i++)
            v = v * 16 + hex_digit_value(digits[i]);
        as3_softwarning(overflow_warning, len, text);
        return float_token(negative ? -v : v);
    }
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v = v << 4 | static_cast<uint32_t>(hex_digit_value(digits[i]));
    // 0xFFFFFFFF is the Number 4294967295, not the int -1. The sign is applied after widening to
    // double.
    if (v & 0x80000000u) {
        as3_softwarning(overflow_warning, len, text);
        return float_token(negative ? -static_cast<double>(v) : v);
    }
    if (negative && v == 0)
        return float_token(-0.0);
    a3_lval.number_int = negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
    return T_INT;
}

int handlefloat(const char *text, int len)
{
    return float_token(strtod(nrbuf(text, len), nullptr));
}

int handlehexfloat(const char *text, int len)
{
    bool negative = text[0] == '-';
    double value = 0, scale = 1;
    bool fraction = false;
    for (int i = negative + 2; i < len; i++) {
        if (text[i] == '.') {
            fraction = true;
            continue;
        }
        // Before the point a digit shifts the value up; after it each digit weighs a sixteenth of
        // the one before. 0x1.8 gives 1, then 1 + 8 / 16 = 1.5.
        if (fraction)
            scale /= 16;
        else
            value *= 16;
        value += hex_digit_value(text[i]) * scale;
    }
    return float_token(negative ? -value : value);
}

int do_unescape(const char *s, const char *end, char *out)
{
    int len = 0;
    // Counts in both modes and writes in one, so the two passes agree on the length.
    auto put = [&](int c) {
        if (out)
            out[len] = static_cast<char>(c);
        len++;
    };
    // A code point: one byte below 0x80 (NUL included), its UTF-8 form above.
    auto put_code = [&](unsigned code) {
        char utf8[8];
        int n = writeUTF8(code, utf8);
        for (int i = 0; i < n; i++)
            put(utf8[i]);
    };
    while (s < end) {
        if (*s != '\\') {
            put(*s++);
            continue;
        }
        if (++s == end)
            as3_error("invalid \\ at end of string");
        char c = *s++;
        switch (c) {
        case '\n':
            break;
        case '\r':
            // A backslash before CR LF continues the line: both bytes vanish, as a single LF does.
            if (s < end && *s == '\n')
                s++;
            break;
        case 'b':
            put('\b');
            break;
        case 'f':
            put('\f');
            break;
        case 'n':
            put('\n');
            break;
        case 'r':
            put('\r');
            break;
        case 't':
            put('\t');
            break;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
            // The first digit is already consumed; it goes back so that up to three are read
            // together: \101 is 65.
            --s;
            int v = escape_digits(s, end, 8, 3, nullptr);
            // Three octal digits reach 511, so \400 and above end here.
            if (v > 255)
                as3_error("octal number out of range (0-255): %d", v);
            put_code(static_cast<unsigned>(v));
            break;
        }
        case 'x': {
            int v = braced_or_digits(s, end, 2, nullptr);
            if (v > 255)
                as3_error("byte out of range (0-255): %d", v);
            // A code point, not a raw byte: \xE9 becomes the two bytes C3 A9.
            put_code(static_cast<unsigned>(v));
            break;
        }
        case 'u': {
            int digits;
            int v = braced_or_digits(s, end, 4, &digits);
            if (digits >= 0 && digits < 4)
                as3_error("invalid \\u escape: four hexadecimal digits expected");
            if (v > 0x10FFFF)
                as3_error("code point out of range (0-0x10ffff): 0x%x", static_cast<unsigned>(v));
            put_code(static_cast<unsigned>(v));
            break;
        }
        default:
            // '"', '\'' and '\\' stand for themselves, and so does every byte
            // that starts no escape.
            put(c);
            break;
        }
    }
    return len;
}

int handlestring(const char *text, int len)
{
    if (len < 1 || (text[0] != '"' && text[0] != '\''))
        as3_error("String incorrectly terminated");
    // The length test matters for a lone quote, which would otherwise match itself as both ends.
    if (len < 2 || text[len - 1] != text[0])
        as3_error("String doesn't end with '\"'");
    const char *body = text + 1, *end = text + len - 1;
    int n = do_unescape(body, end, nullptr);
    // One byte more for the terminator, which the stored length leaves out. The body may hold NUL
    // bytes, so the length is what counts.
    char *bytes = static_cast<char *>(jal_alloc(n + 1));
    do_unescape(body, end, bytes);
    bytes[n] = 0;
    a3_lval.str = {bytes, n};
    return T_STRING;
}

void handleRaw(const char *text, int len)
{
    // Escapes stay as written, and no token number is returned: the caller chooses it.
    a3_lval.str = {strdup_n(text, len), len};
}
