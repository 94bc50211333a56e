/*
 * Turns the texts of script arguments into typed values: lengths, percentages, colours, boxes,
 * points, colour transforms and filter lists. A coordinate runs through parseExpression, which
 * cuts it into operators and operands, has operandValue resolve each operand in pixels, and hands
 * the result to toTwips for rounding and clamping. The .define and .point handlers store their
 * results as twips in two dictionaries backed by byte buffers; operandValue and getPoint read them
 * back. A definition therefore affects only texts parsed after it, until freeDefinitions drops
 * both tables. Bad text mostly ends in syntaxerror, which the code relies on not to return.
 */
#include "tessel/values.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/mem.h"
#include "base/strings.h"
#include "tessel/commands.h"
#include "tessel/handlers.h"
#include "tessel/movie.h"

Dict defines;
MemBuffer define_values;
// The dictionary and buffer above may be used only while this flag is set; c_define sets it on
// first use, and readers test it before any lookup.
bool defines_initialized = false;
Dict points;
MemBuffer mpoints;
bool points_initialized = false;

namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A twip count held to the int range; fractions are truncated toward zero,
// except that a value within rounding noise of a whole twip is that twip
// (1.15 pixels is 23 twips, though 1.15 * 20 is a hair below 23 in binary).
int toTwips(double twips, const char *text)
{
    // NaN has to be caught first: it compares false with both limits below and would reach the int
    // cast, which is undefined for it. An expression such as 0/0 gets here.
    if (std::isnan(twips)) {
        warning("value of %s is not a number, using 0", text);
        return 0;
    }
    double whole = std::nearbyint(twips);
    // The tolerance is absolute below one twip and relative above it. An infinity gives NaN in the
    // subtraction, fails the test, and goes on unchanged to the range check.
    if (std::fabs(twips - whole) <= 1e-9 * std::fmax(1.0, std::fabs(twips)))
        twips = whole;
    twips = std::trunc(twips);
    // The check is made on the double, since casting an out-of-range double to int is undefined.
    if (twips > INT_MAX || twips < INT_MIN) {
        int clamped = twips > 0 ? INT_MAX : INT_MIN;
        warning("value of %s is out of range, using %d twips", text, clamped);
        return clamped;
    }
    return static_cast<int>(twips);
}

// The number written in the first len characters of text; false when they
// are not a number as a whole (nothing, a relative mark, other words), which
// would otherwise be read as 0.
bool numberBefore(const char *text, size_t len, double *value)
{
    // Without this test an empty text would pass, because strtod stops at the start and that is
    // also where zero characters end.
    if (!len)
        return false;
    // The copy cuts off the unit, so for "12%" strtod sees just "12" and must consume all of it to
    // succeed.
    std::string number(text, len);
    char *end = nullptr;
    *value = strtod(number.c_str(), &end);
    return end == number.c_str() + len;
}

// A double as a float; values beyond the float range become infinities.
float toFloat(double v)
{
    // Casting a double beyond the float range is undefined, so both ends are tested first. NaN
    // fails both tests and stays NaN.
    if (v > FLT_MAX)
        return INFINITY;
    if (v < -FLT_MAX)
        return -INFINITY;
    return static_cast<float>(v);
}

// An int from a double, truncated, held to the int range.
int saturate(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::trunc(v);
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

// Reads a decimal number (optional sign, digits, optional fraction; at
// least one digit) at p and moves p behind it.
bool scanDecimal(const char *&p, double &value)
{
    // Scanning uses a copy of the pointer, so a failed call leaves p where it was.
    const char *q = p;
    if (*q == '+' || *q == '-')
        q++;
    const char *digits = q;
    while (isDigit(*q))
        q++;
    // Digits on both sides of the point count together: "5." and ".5" are accepted, a lone "." is
    // not.
    int count = static_cast<int>(q - digits);
    if (*q == '.') {
        q++;
        while (isDigit(*q)) {
            q++;
            count++;
        }
    }
    if (!count)
        return false;
    // Only the scanned slice is converted. Given the rest of the text, strtod could read on into
    // an exponent, or take the box "0x20" for a hexadecimal number.
    value = strtod(std::string(p, q).c_str(), nullptr);
    p = q;
    return true;
}

// The offset is in bytes; memcpy reads the value without asking for any alignment.
int32_t storedInt(const MemBuffer &buffer, intptr_t offset)
{
    int32_t v;
    memcpy(&v, buffer.buffer + offset, sizeof v);
    return v;
}

// ---------------------------------------------------------------------------
// Coordinate expressions: an LR parser over
//   expression: expression + term | expression - term | - term | term
//   term:       term * factor | term / factor | factor
//   factor:     operand | ( expression )

enum Symbol { T_PLUS, T_MINUS, T_MUL, T_DIV, T_LP, T_RP, T_NUM, T_END, N_EXPR, N_TERM, N_FACTOR };

// Actions: > 0 shift to that state, < 0 reduce by rule -action, ACCEPT, 0 error.
const int ACCEPT = 100;
const int NUM_STATES = 18;
// The bottom entry takes one place, so at most 254 symbols can be pending, for example 254 open
// parentheses.
const int STACK_SIZE = 255;

// lhs is a Symbol and doubles as the table column for the state to enter after the reduction;
// length is how many stack entries the rule replaces.
struct Rule {
    int lhs;
    int length;
};

// Rule 0 is unused, so that a reduction is never 0.
const Rule rules[] = {{0, 0},      {N_EXPR, 3}, {N_EXPR, 3}, {N_EXPR, 2},   {N_EXPR, 1},
                      {N_TERM, 3}, {N_TERM, 3}, {N_TERM, 1}, {N_FACTOR, 1}, {N_FACTOR, 3}};

//                                  +    -    *    /    (    )    n    $      E   T   F
const int table[NUM_STATES][11] = {
    /* 0 */ {0, 2, 0, 0, 6, 0, 5, 0, 1, 3, 4},
    /* 1 */ {7, 8, 0, 0, 0, 0, 0, ACCEPT, 0, 0, 0},
    /* 2 */ {0, 0, 0, 0, 6, 0, 5, 0, 0, 9, 4},
    /* 3 */ {-4, -4, 10, 11, 0, -4, 0, -4, 0, 0, 0},
    /* 4 */ {-7, -7, -7, -7, 0, -7, 0, -7, 0, 0, 0},
    /* 5 */ {-8, -8, -8, -8, 0, -8, 0, -8, 0, 0, 0},
    /* 6 */ {0, 2, 0, 0, 6, 0, 5, 0, 12, 3, 4},
    /* 7 */ {0, 0, 0, 0, 6, 0, 5, 0, 0, 13, 4},
    /* 8 */ {0, 0, 0, 0, 6, 0, 5, 0, 0, 14, 4},
    /* 9 */ {-3, -3, 10, 11, 0, -3, 0, -3, 0, 0, 0},
    /* 10 */ {0, 0, 0, 0, 6, 0, 5, 0, 0, 0, 15},
    /* 11 */ {0, 0, 0, 0, 6, 0, 5, 0, 0, 0, 16},
    /* 12 */ {7, 8, 0, 0, 0, 17, 0, 0, 0, 0, 0},
    /* 13 */ {-1, -1, 10, 11, 0, -1, 0, -1, 0, 0, 0},
    /* 14 */ {-2, -2, 10, 11, 0, -2, 0, -2, 0, 0, 0},
    /* 15 */ {-5, -5, -5, -5, 0, -5, 0, -5, 0, 0, 0},
    /* 16 */ {-6, -6, -6, -6, 0, -6, 0, -6, 0, 0, 0},
    /* 17 */ {-9, -9, -9, -9, 0, -9, 0, -9, 0, 0, 0},
};

// v points at the value of the rule's first symbol, so in a binary rule v[1] is the slot of the
// operator and the operands are v[0] and v[2]. Rules not listed have a single symbol and pass its
// value up. Division by zero is not caught here; toTwips deals with the infinity or NaN it gives.
double reduce(int rule, const double *v)
{
    switch (rule) {
    case 1:
        return v[0] + v[2];
    case 2:
        return v[0] - v[2];
    case 3:
        return -v[1];
    case 9:
        return v[1];
    case 5:
        return v[0] * v[2];
    case 6:
        return v[0] / v[2];
    default:
        return v[0];
    }
}

// The value of one operand, in pixels.
double operandValue(const std::string &operand)
{
    // Names are tried before numbers, so a .define named like a number takes precedence over it.
    // Values are stored in twips, and dividing by 20 brings them back to pixels.
    if (defines_initialized) {
        void *slot = dict_lookup(&defines, operand.c_str());
        if (slot)
            return storedInt(define_values, reinterpret_cast<intptr_t>(slot) - 1) / 20.0;
    }
    size_t dot = operand.find('.');
    // An operand without a point that is no known name ends as a script error in parseInt, so a
    // misspelt name is reported there.
    if (dot == std::string::npos)
        return parseInt(operand.c_str());

    std::string whole = operand.substr(0, dot);
    std::string decimals = operand.substr(dot + 1);
    // Checking both parts rejects signs, letters and a second point, which would sit in the
    // decimals. An empty whole part passes and counts as 0, so ".5" is 0.5.
    for (char c : whole + decimals)
        if (!isDigit(c))
            syntaxerror("Not a coordinate: \"%s\"", operand.c_str());
    double value = parseInt(whole.c_str());
    if (decimals.empty())
        return value;
    // One decimal is always whole twips, as 0.1 pixel is 2 twips.
    if (decimals.size() == 1)
        return value + (decimals[0] - '0') / 10.0;
    // A twip is 0.05 pixel, so the second decimal can only be 0 or 5. Others go down to the nearer
    // of these: 1.28 becomes 1.25 and 1.23 becomes 1.20.
    if (decimals.size() > 2 || (decimals[1] != '0' && decimals[1] != '5')) {
        std::string kept = {decimals[0], decimals[1] < '5' ? '0' : '5'};
        warning("precision loss: %s converted to twip: %s.%s", operand.c_str(), whole.c_str(), kept.c_str());
        decimals = kept;
    }
    return value + ((decimals[0] - '0') * 10 + (decimals[1] - '0')) / 100.0;
}

bool isOperator(char c)
{
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')';
}

} // namespace

// A table-driven shift-reduce parser with parallel stacks of states and values. For "1+2*3" the
// sum waits in state 13 when * arrives; the table shifts there instead of reducing, so 2*3 becomes
// 6 first and the end of the text then reduces 1+6 to 7. The states after an operator have no
// entry for a minus, which is why "2*-3" is an error.
double parseExpression(const char *text)
{
    int states[STACK_SIZE];
    double values[STACK_SIZE];
    int top = 0; // index of the top entry
    states[0] = 0;
    values[0] = 0;
    bool failed = false;
    int quiet = 0; // tokens to shift after an error before the next one is reported

    const char *p = text;
    for (;;) {
        int symbol;
        double value = 0;
        if (!*p) {
            symbol = T_END;
        } else if (isOperator(*p)) {
            const char *ops = "+-*/()";
            // The position in ops is the symbol number, so this string and the first six names of
            // Symbol must keep the same order.
            symbol = static_cast<int>(strchr(ops, *p) - ops);
            p++;
        } else {
            const char *start = p;
            // An operand runs to the next operator character, whatever lies between. A .define
            // name containing one, such as "a-b", is thus read as a subtraction and never looked
            // up whole.
            while (*p && !isOperator(*p))
                p++;
            symbol = T_NUM;
            value = operandValue(std::string(start, p));
        }

        // One token may cause several reductions before it is shifted, accepted or dropped, so the
        // loop repeats with the same symbol.
        for (;;) {
            int action = table[states[top]][symbol];
            if (action == ACCEPT)
                return failed ? 0 : values[top];
            if (action > 0) {
                if (top + 1 >= STACK_SIZE) {
                    fprintf(stderr, "Stack overflow while parsing expression\n");
                    return 0;
                }
                top++;
                states[top] = action;
                values[top] = value;
                if (quiet > 0)
                    quiet--;
                break;
            }
            if (action < 0) {
                const Rule &r = rules[-action];
                // The popped values stay in the array just above top, and reduce must read them
                // before the result overwrites the first of them.
                top -= r.length;
                double v = reduce(-action, &values[top + 1]);
                top++;
                // The state uncovered by the pop, together with the rule's left side, selects the
                // next state. Rule 5 popped back to state 7, for example, leads to state 13.
                states[top] = table[states[top - 1]][r.lhs];
                values[top] = v;
                continue;
            }
            // A token that fits nowhere is dropped; the parse goes on, but
            // the expression counts as 0.
            if (quiet <= 0)
                fprintf(stderr, "Syntax error in expression\n");
            quiet = 3;
            failed = true;
            // The end cannot be dropped like other tokens: nothing follows it, and the loop would
            // meet it forever. An empty text ends here too.
            if (symbol == T_END) {
                fprintf(stderr, "Error in expression\n");
                return 0;
            }
            break;
        }
    }
}

// The expression is evaluated in pixels and converted once at the end, so intermediate results
// such as 1/3 keep their fraction until then.
int parseTwip(const char *text)
{
    return toTwips(parseExpression(text) * 20, text);
}

int parseInt(const char *text)
{
    const char *p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    long long v = 0;
    bool overflow = false;
    for (; *p; p++) {
        if (!isDigit(*p))
            syntaxerror("Not an Integer: \"%s\"", text);
        // Once v has passed 2^32 it stops growing, which keeps the product far inside long long.
        // The scan still goes on, so a later non-digit is reported as such and not as a range
        // error. Leading zeros never count as overflow.
        if (v <= 1LL << 32)
            v = v * 10 + (*p - '0');
        else
            overflow = true;
    }
    // The sign is applied before the range test, so that -2147483648 is accepted although its
    // positive counterpart is not.
    if (negative)
        v = -v;
    if (overflow || v > INT_MAX || v < INT_MIN)
        syntaxerror("Integer out of range: \"%s\"", text);
    return static_cast<int>(v);
}

float parseFloat(const char *text)
{
    return toFloat(atof(text));
}

float parsePercent(const char *text)
{
    size_t l = strlen(text);
    // An empty text means full size here, while parsePxOrPercent treats it as an error. A lone "%"
    // is an error as well, since no number stands before it.
    if (!l)
        return 1.0f;
    double v = 0;
    if (text[l - 1] != '%' || !numberBefore(text, l - 1, &v))
        syntaxerror("Expression '%s' is not a percentage", text);
    return toFloat(v / 100.0);
}

bool isPercent(const char *text)
{
    // The length test keeps an empty text from being read at index -1.
    size_t l = strlen(text);
    return l && text[l - 1] == '%';
}

// size is in twips, like the result: "50%" of 400 gives 200. The product is made in double and
// saturated, so a huge percentage cannot overflow the int.
int parseNewSize(const char *text, int size)
{
    if (isPercent(text))
        return saturate(static_cast<double>(parsePercent(text)) * size);
    return parseTwip(text);
}

float parsePxOrPercent(const char *text)
{
    size_t l = strlen(text);
    if (isPercent(text))
        return parsePercent(text);
    double v = 0;
    // At least one character must stand before "pt". As an example, "12pt" gives 12/64 = 0.1875.
    if (l > 2 && text[l - 2] == 'p' && text[l - 1] == 't' && numberBefore(text, l - 2, &v))
        return toFloat(v / 64.0);
    syntaxerror("Expression '%s' is neither a point size (?pt) nor a percentage (?%%)", text);
}

// ---------------------------------------------------------------------------
// Colours

namespace
{

struct NamedColor {
    U8 r, g, b;
    const char *name;
};

// The order matters, because parseColor2 takes the first entry that begins with the given text:
// "g" is gainsboro and "gr" is gray. With goldenrod ahead of gold, the full name "gold" would
// select the wrong colour.
const NamedColor namedColors[48] = {
    {255, 250, 250, "snow"},     {220, 220, 220, "gainsboro"},  {250, 240, 230, "linen"},
    {255, 228, 196, "bisque"},   {255, 228, 181, "moccasin"},   {255, 248, 220, "cornsilk"},
    {255, 255, 240, "ivory"},    {255, 245, 238, "seashell"},   {240, 255, 240, "honeydew"},
    {240, 255, 255, "azure"},    {230, 230, 250, "lavender"},   {255, 255, 255, "white"},
    {0, 0, 0, "black"},          {190, 190, 190, "gray"},       {190, 190, 190, "grey"},
    {0, 0, 128, "navy"},         {0, 0, 255, "blue"},           {64, 224, 208, "turquoise"},
    {0, 255, 255, "cyan"},       {127, 255, 212, "aquamarine"}, {0, 255, 0, "green"},
    {127, 255, 0, "chartreuse"}, {240, 230, 140, "khaki"},      {255, 255, 0, "yellow"},
    {255, 215, 0, "gold"},       {218, 165, 32, "goldenrod"},   {160, 82, 45, "sienna"},
    {205, 133, 63, "peru"},      {222, 184, 135, "burlywood"},  {245, 245, 220, "beige"},
    {245, 222, 179, "wheat"},    {210, 180, 140, "tan"},        {210, 105, 30, "chocolate"},
    {178, 34, 34, "firebrick"},  {165, 42, 42, "brown"},        {250, 128, 114, "salmon"},
    {255, 165, 0, "orange"},     {255, 127, 80, "coral"},       {255, 99, 71, "tomato"},
    {255, 0, 0, "red"},          {255, 192, 203, "pink"},       {176, 48, 96, "maroon"},
    {255, 0, 255, "magenta"},    {238, 130, 238, "violet"},     {221, 160, 221, "plum"},
    {218, 112, 214, "orchid"},   {160, 32, 240, "purple"},      {216, 191, 216, "thistle"},
};

// A hexadecimal number of one or two digits at p; -1 when there is none.
int readHexPair(const char *&p)
{
    // p moves by the number of digits read, and callers use that to tell one digit from two. A
    // single digit counts by itself, so "8" is 8 and not 0x88.
    int hi = hex_digit_value(*p);
    if (hi < 0)
        return -1;
    p++;
    int lo = hex_digit_value(*p);
    if (lo < 0)
        return hi;
    p++;
    return hi * 16 + lo;
}

} // namespace

bool parseColor2(const char *text, RGBA *color)
{
    // #rrggbb and #rrggbbaa, every character a hexadecimal digit.
    size_t l = strlen(text);
    if (text[0] == '#') {
        if (l != 7 && l != 9)
            return false;
        // Alpha starts at 255, so a six-digit colour is opaque; only the nine-character form
        // overwrites it.
        U8 parts[4] = {0, 0, 0, 255};
        const char *p = text + 1;
        for (int i = 0; i < static_cast<int>(l - 1) / 2; i++) {
            const char *start = p;
            int v = readHexPair(p);
            // readHexPair accepts a lone digit, so the distance moved is what proves that both
            // digits were there. color is written only after the whole text has passed.
            if (p != start + 2)
                return false;
            parts[i] = static_cast<U8>(v);
        }
        color->r = parts[0];
        color->g = parts[1];
        color->b = parts[2];
        color->a = parts[3];
        return true;
    }

    // A name, or the beginning of one, with an alpha of one or two
    // hexadecimal digits after a slash.
    std::string name = text;
    U8 alpha = 255;
    size_t slash = name.find('/');
    if (slash != std::string::npos) {
        const char *p = text + slash + 1;
        int v = readHexPair(p);
        // Anything after the second digit is refused. "red/80" has alpha 128, "red/8" has alpha 8,
        // and "red/" fails.
        if (v < 0 || *p)
            return false;
        alpha = static_cast<U8>(v);
        name.resize(slash);
    }
    // An empty name must be refused here: comparing zero characters succeeds, and it would select
    // the first colour of the table.
    if (name.empty())
        return false;
    for (const NamedColor &c : namedColors) {
        // The length is that of the given text, so it may be shorter than the table name but never
        // longer; case counts.
        if (!strncmp(name.c_str(), c.name, name.size())) {
            color->r = c.r;
            color->g = c.g;
            color->b = c.b;
            color->a = alpha;
            return true;
        }
    }
    return false;
}

RGBA parseColor(const char *text)
{
    RGBA c = {0, 0, 0, 0};
    if (!parseColor2(text, &c))
        syntaxerror("Expression '%s' is not a color", text);
    return c;
}

bool isColor(const char *text)
{
    RGBA c;
    return parseColor2(text, &c);
}

// ---------------------------------------------------------------------------
// Boxes and points

Rect parseBox(const char *text)
{
    Rect r = {0, 0, 0, 0};
    if (!strcmp(text, "autocrop"))
        return r;
    double v[4] = {0, 0, 0, 0}; // width, height, x, y
    const char *p = text;
    int n = 0;
    bool ok = scanDecimal(p, v[n++]) && *p == 'x';
    if (ok) {
        p++;
        ok = scanDecimal(p, v[n++]);
        // At most two offsets are read. A fifth number leaves its colon unread and fails the end
        // check, and missing offsets stay 0.
        while (ok && *p == ':' && n < 4) {
            p++;
            ok = scanDecimal(p, v[n++]);
        }
        ok = ok && !*p;
    }
    if (!ok)
        syntaxerror(
            "expression %s is not a valid bound Box.\nE.g. 1024x768 or bbox=\"1024x768:30:30\" would have been "
            "valid bounding Boxes.",
            text);
    r.xmin = toTwips(v[2] * 20, text);
    r.ymin = toTwips(v[3] * 20, text);
    // The far corner is the offset plus the size: "100x50:10" gives x from 200 to 2200 and y from
    // 0 to 1000 twips. Adding before the conversion means the sum is rounded only once.
    r.xmax = toTwips((v[2] + v[0]) * 20, text);
    r.ymax = toTwips((v[3] + v[1]) * 20, text);
    return r;
}

Point parsePoint(const char *text)
{
    size_t l = strlen(text);
    const char *comma = strchr(text, ',');
    // With the brackets known to be the first and last characters, the comma must lie between
    // them, so both ranges cut out below are valid, if possibly empty.
    if (l < 2 || l > 70 || text[0] != '(' || text[l - 1] != ')' || !comma)
        syntaxerror("\"%s\" is not a valid point of the form (x,y)", text);
    std::string x(text + 1, comma);
    std::string y(comma + 1, text + l - 1);
    Point p;
    p.x = parseTwip(x.c_str());
    p.y = parseTwip(y.c_str());
    return p;
}

// Looks only for an opening parenthesis anywhere, so an expression such as "(3+4)" qualifies too;
// the form itself is checked by parsePoint.
bool isPoint(const char *text)
{
    return strchr(text, '(') != nullptr;
}

Point getPoint(Rect box, const char *name)
{
    // The sum is made in 64 bits because two large coordinates could overflow an int. The halving
    // truncates toward zero, so a sum of -3 gives -1.
    long long cx = (static_cast<long long>(box.xmin) + box.xmax) / 2;
    long long cy = (static_cast<long long>(box.ymin) + box.ymax) / 2;
    struct Anchor {
        const char *name;
        long long x, y;
    };
    const Anchor anchors[] = {
        {"center", cx, cy},
        {"top-left", box.xmin, box.ymin},
        {"top-center", cx, box.ymin},
        {"top-right", box.xmax, box.ymin},
        {"left-center", box.xmin, cy},
        {"right-center", box.xmax, cy},
        {"bottom-left", box.xmin, box.ymax},
        {"bottom-center", cx, box.ymax},
        {"bottom-right", box.xmax, box.ymax},
    };
    // Anchors are compared before the .point table is consulted, so a point defined under an
    // anchor's name is never found by it.
    for (const Anchor &a : anchors)
        if (!strcmp(name, a.name))
            return Point{static_cast<S32>(a.x), static_cast<S32>(a.y)};
    void *slot = points_initialized ? dict_lookup(&points, name) : nullptr;
    if (!slot)
        syntaxerror("Invalid point: \"%s\".", name);
    intptr_t offset = reinterpret_cast<intptr_t>(slot) - 1;
    // x and y were stored together by c_point, so y follows x by the four bytes of an int32.
    return Point{storedInt(mpoints, offset), storedInt(mpoints, offset + 4)};
}

// ---------------------------------------------------------------------------
// Relative values

bool isRelative(const char *text)
{
    return !strncmp(text, "<plus>", 6) || !strncmp(text, "<minus>", 7);
}

// Meant for texts that isRelative accepts; others are a script error. "<minus>5" gives -1 here and
// "5" from getOffset.
int getSign(const char *text)
{
    if (!strncmp(text, "<plus>", 6))
        return 1;
    if (!strncmp(text, "<minus>", 7))
        return -1;
    syntaxerror("internal error (348)");
}

// The result points into text and lives only as long as text does.
const char *getOffset(const char *text)
{
    if (!strncmp(text, "<plus>", 6))
        return text + 6;
    if (!strncmp(text, "<minus>", 7))
        return text + 7;
    syntaxerror("internal error (347)");
}

// ---------------------------------------------------------------------------
// Colour transforms

namespace
{

// What a CXFORM field holds: a signed value of at most 15 bits.
const int CXFORM_MIN = -16384;
const int CXFORM_MAX = 16383;

// Truncates toward zero and clamps, with what naming the value in the warning. NaN becomes 0
// before the comparisons, which it would slip through.
int clampCXForm(double v, const char *what)
{
    if (std::isnan(v))
        v = 0;
    v = std::trunc(v);
    if (v < CXFORM_MIN || v > CXFORM_MAX) {
        int clamped = v < 0 ? CXFORM_MIN : CXFORM_MAX;
        warning("color transform %s out of range, clamped to %d", what, clamped);
        return clamped;
    }
    return static_cast<int>(v);
}

int pack(int mul, int add)
{
    // The mask keeps the sign bits of a negative multiplier out of the addend's half, and shifting
    // as unsigned avoids shifting a negative int. Multiplier 256 with addend -10 packs to
    // 0xFFF60100.
    return static_cast<int>((static_cast<U32>(add) << 16) | (static_cast<U32>(mul) & 0xffff));
}

// One form of a colour-transform expression: N a number (sign included), %
// a percent sign, + and - the sign characters themselves. Blanks may come
// before numbers and at the end.
bool matchForm(const char *text, const char *form, double *numbers)
{
    // numbers may be partly filled even when the match fails, so the caller has to start each form
    // with fresh ones. The end of the text equals no form character, so reading stops there.
    const char *p = text;
    for (const char *f = form; *f; f++) {
        if (*f == 'N') {
            while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
                p++;
            if (!scanDecimal(p, *numbers++))
                return false;
        } else if (*p++ != *f) {
            return false;
        }
    }
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        p++;
    return !*p;
}

} // namespace

int parseMulAdd(const char *text)
{
    // Form, then how the numbers make the multiplier and the addend:
    // the multiplier is M or M/100 (percent), the addend A or A% of 256,
    // negated for the forms starting with "-".
    struct Form {
        const char *pattern;
        bool hasMul, mulPercent, hasAdd, addPercent, negate;
    };
    // The first match wins, so the order carries meaning. A number may include its sign, and "+5"
    // would also fit "N" as a multiplier of 5; the forms with a leading sign come before it so
    // that "+5" is an addend. "1+5" fits "NN", with +5 as the second number.
    static const Form forms[] = {
        {"NN", true, false, true, false, false},  {"N%N", true, true, true, false, false},
        {"NN%", true, false, true, true, false},  {"N%N%", true, true, true, true, false},
        {"+N%", false, false, true, true, false}, {"+N", false, false, true, false, false},
        {"-N%", false, false, true, true, true},  {"-N", false, false, true, false, true},
        {"N%", true, true, false, false, false},  {"N", true, false, false, false, false},
    };
    for (const Form &f : forms) {
        double n[2] = {0, 0};
        if (!matchForm(text, f.pattern, n))
            continue;
        // A half that the form leaves out keeps its neutral value, so "+10" packs multiplier 256
        // with addend 10.
        float mul = 1.0f, add = 0.0f;
        int i = 0;
        if (f.hasMul) {
            mul = toFloat(n[i++]);
            if (f.mulPercent)
                mul /= 100.0f;
        }
        if (f.hasAdd) {
            add = toFloat(n[i]);
            if (f.addPercent)
                add = add * 256.0f / 100.0f;
            if (f.negate)
                add = -add;
        }
        std::string what = std::string("'") + text + "'";
        // Scaling by 256 gives the 8.8 fixed-point multiplier: "50%+10" becomes 128 and 10.
        return pack(clampCXForm(256.0f * mul, what.c_str()), clampCXForm(add, what.c_str()));
    }
    syntaxerror("'%s' is not a valid color transform expression", text);
}

// Applying b to x*amul + aadd multiplies both parts by bmul and then adds badd. Each product of a
// fixed-point multiplier is divided by 256 to restore the scale. Two words of 128 with addends 20
// and then 10 give multiplier 64 and addend 20/2 + 10 = 20.
int mergeMulAdd(int a, int b)
{
    double amul = mulAddMultiplier(a), aadd = mulAddAddend(a);
    double bmul = mulAddMultiplier(b), badd = mulAddAddend(b);
    int mul = clampCXForm(amul * bmul / 256, "multiplier");
    int add = clampCXForm(bmul * aadd / 256 + badd, "addend");
    return pack(mul, add);
}

// ---------------------------------------------------------------------------
// Filter lists and keywords

FilterList *parseFilters(const char *text)
{
    if (!strcmp(text, "no_filters"))
        return nullptr;
    FilterList *list = static_cast<FilterList *>(jal_calloc(sizeof(FilterList)));
    const char *p = text;
    for (;;) {
        const char *comma = strchr(p, ',');
        std::string name = comma ? std::string(p, comma) : std::string(p);
        // The placeholder no_filters stands for no filter at all.
        if (name != "no_filters") {
            Filter *f = static_cast<Filter *>(dict_lookup(&filters, name.c_str()));
            if (!f) {
                // The list is released first because syntaxerror does not come back.
                jal_free(list);
                syntaxerror("unknown filter %s", name.c_str());
            }
            // The limit is tested after the lookup, so an unknown ninth name is still an error,
            // while names after a known ninth are not looked at.
            if (list->num == 8) {
                warning("too many filters in filterlist, no more than 8 please, rest ignored");
                break;
            }
            // The list holds the dictionary's own pointer, so it must not be used after that
            // filter is gone, and freeing the list must leave the filters alone.
            list->filter[list->num++] = f;
        }
        if (!comma)
            break;
        p = comma + 1;
    }
    // A list made up only of no_filters entries gives null, the same as the single keyword.
    if (!list->num) {
        jal_free(list);
        return nullptr;
    }
    return list;
}

int parseDir(const char *text)
{
    if (!strcmp(text, "clockwise"))
        return 1;
    if (!strcmp(text, "counterclockwise"))
        return 0;
    syntaxerror("invalid value for the dir parameter: %s", text);
}

int parseArc(const char *text)
{
    if (!strcmp(text, "short"))
        return 1;
    if (!strcmp(text, "long"))
        return 0;
    syntaxerror("invalid value for the arc parameter: %s", text);
}

char *readfile(const char *path)
{
    // Binary mode keeps the bytes as they are on platforms that translate line ends.
    FILE *fi = fopen(path, "rb");
    if (!fi)
        syntaxerror("Couldn't find file %s: %s", path, strerror(errno));
    std::string data;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, fi)) > 0) {
        data.append(buffer, n);
        // The allocation below takes an int size of one more than the data, so the data has to
        // stay below INT_MAX.
        if (data.size() >= static_cast<size_t>(INT_MAX)) {
            fclose(fi);
            syntaxerror("Couldn't read file %s: %s", path, strerror(EFBIG));
        }
    }
    // errno is saved before fclose, which may change it.
    int error = ferror(fi) ? errno : 0;
    fclose(fi);
    if (error)
        syntaxerror("Couldn't read file %s: %s", path, strerror(error));
    if (data.empty())
        syntaxerror("Couldn't read file %s: %s", path, "file is empty");
    char *text = static_cast<char *>(jal_alloc(static_cast<int>(data.size()) + 1));
    memcpy(text, data.data(), data.size());
    // The terminator makes the data a C string; a file that itself contains a zero byte appears to
    // end there to string functions.
    text[data.size()] = 0;
    return text;
}

// Only blanks separate words, so punctuation stays attached to them. At the end the cursor rests
// on the terminator and further calls keep giving "", which is a new string to be released like
// the others.
char *gradient_getToken(const char **cursor)
{
    const char *p = *cursor;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        p++;
    const char *start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
        p++;
    *cursor = p;
    return strdup_n(start, static_cast<int>(p - start));
}

// ---------------------------------------------------------------------------
// .define and .point

namespace
{

// Replaces any earlier entry of the name, so that the latest definition is
// the one found whatever the dictionary does with equal keys.
void putValue(Dict *dict, MemBuffer *buffer, const char *name, const int32_t *values, int count)
{
    dict_del(dict, name);
    // Values are appended, so those of a replaced name stay in the buffer unused until
    // freeDefinitions clears it.
    int offset = mem_put(buffer, values, count * static_cast<int>(sizeof(int32_t)));
    // One is added so that the entry at offset 0 does not look like the null of a failed lookup;
    // readers subtract it again.
    dict_put(dict, name, reinterpret_cast<void *>(static_cast<intptr_t>(offset) + 1));
}

} // namespace

int c_define(StringMap *args)
{
    const char *name = lu(args, "name");
    // The value is evaluated before the name is replaced, so a definition can build on its own
    // earlier value, as in a = a+1. Fractions of a twip are lost here and not at each use.
    int32_t value = parseTwip(lu(args, "value"));
    if (!defines_initialized) {
        dict_init(&defines, 16);
        mem_init(&define_values);
        defines_initialized = true;
    }
    putValue(&defines, &define_values, name, &value, 1);
    return 0;
}

// Clearing the flags lets the next .define or .point build its table anew, and makes a second call
// in a row do nothing.
void freeDefinitions()
{
    if (defines_initialized) {
        dict_free_all(&defines, true, nullptr);
        mem_clear(&define_values);
        defines_initialized = false;
    }
    if (points_initialized) {
        dict_free_all(&points, true, nullptr);
        mem_clear(&mpoints);
        points_initialized = false;
    }
}

int c_point(StringMap *args)
{
    const char *name = lu(args, "name");
    int32_t xy[2];
    // The coordinates are full expressions, so they may use .define names; what is stored is the
    // result, which later redefinitions leave unchanged.
    xy[0] = parseTwip(lu(args, "x"));
    xy[1] = parseTwip(lu(args, "y"));
    if (!points_initialized) {
        dict_init(&points, 16);
        mem_init(&mpoints);
        points_initialized = true;
    }
    // Both numbers go in with one call so that they lie next to each other, as getPoint expects.
    putValue(&points, &mpoints, name, xy, 2);
    return 0;
}
