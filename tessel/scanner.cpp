#include "tessel/scanner.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/mem.h"
#include "base/membuf.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "tessel/cursor.h"

const char *const type_names[8] = {"twip",       "number",     "command", "string",
                                   "assignment", "identifier", "label",   "end"};

// The token records and their texts. Texts are kept by offset while the pools
// grow; the first byte of `strings` is a placeholder so that no text sits at
// offset 0.
static MemBuffer tokens;
static MemBuffer strings;

namespace
{

const int max_include_depth = 16;

// One input file, read on demand so that the scanner never holds more of it
// than its current token needs.
struct Input {
    int fd = -1;
    bool close_fd = false;
    std::string name;
    std::string buf; // bytes from pos on are not consumed yet
    size_t pos = 0;
    bool eof = false;
    int failed = 0;       // the error that stopped reading, 0 if none
    bool at_bol = true;   // the next byte starts a line
    bool started = false; // a byte-order mark at the start has been looked for
    int saved_line = 0;   // where the including file goes on
    int saved_column = 0;

    Input() = default;
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input()
    {
        if (close_fd && fd >= 0)
            close(fd);
    }

    // Reads more bytes; false at the end of the input, or when reading
    // failed (failed then holds the error).
    bool fill()
    {
        if (eof)
            return false;
        if (fd < 0) {
            eof = true;
            return false;
        }
        if (pos > 65536 && pos * 2 > buf.size()) {
            buf.erase(0, pos);
            pos = 0;
        }
        char chunk[65536];
        for (;;) {
            ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0) {
                buf.append(chunk, static_cast<size_t>(n));
                return true;
            }
            if (n == 0 || errno != EINTR) {
                if (n < 0)
                    failed = errno;
                eof = true;
                return false;
            }
        }
    }
};

// Opens a file for reading as raw bytes; a folder counts as not openable.
std::unique_ptr<Input> openInput(const char *path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    auto in = std::make_unique<Input>();
    in->fd = fd;
    in->close_fd = true;
    in->name = path;
    return in;
}

enum State { NORMAL, VALUE, BRACKET };

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}
bool isNameStart(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '/';
}
bool isNameChar(int c)
{
    return isNameStart(c) || isDigit(c);
}

// What a backslash and one of " \ b f n r t stand for; -1 for other characters.
int simpleEscape(char e)
{
    switch (e) {
    case '"':
    case '\\':
        return e;
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return -1;
    }
}

// Decodes the escapes of a string body.
std::string unescape(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        if (s[i] != '\\' || i + 1 >= n) {
            out += s[i++];
            continue;
        }
        char e = s[i + 1];
        if (int simple = simpleEscape(e); simple >= 0) {
            out += static_cast<char>(simple);
            i += 2;
            continue;
        }
        if (e == 'x' || e == 'u') {
            size_t j = i + 2;
            bool braced = j < n && s[j] == '{';
            if (braced)
                j++;
            size_t limit = braced ? SIZE_MAX : (e == 'x' ? 2 : 4);
            uint32_t code = 0;
            for (size_t count = 0;
                 count < limit && j < n && hex_digit_value(static_cast<unsigned char>(s[j])) >= 0;
                 count++, j++) {
                // Too many digits saturate, so that the value is reported as
                // an illegal character rather than wrapped into a valid one.
                code = code > 0x0FFFFFFFu
                           ? 0xFFFFFFFFu
                           : code * 16 +
                                 static_cast<uint32_t>(hex_digit_value(static_cast<unsigned char>(s[j])));
            }
            if (braced && j < n && s[j] == '}')
                j++;
            out += getUTF8(code);
            i = j;
        } else {
            out += '\\';
            out += e;
            i += 2;
        }
    }
    return out;
}

// The token rules, numbered in the order in which they win ties.
enum Rule {
    R_NONE = 0,
    R_BRACKET_END = 1,
    R_BRACKET_SKIP = 2,
    R_TWIP = 4,
    R_NUMBER = 5,
    R_LINE_COMMENT = 6,
    R_COMMENT = 7,
    R_STRING = 8,
    R_UNTERMINATED = 9,
    R_PLUS_ASSIGN = 10,
    R_MINUS_ASSIGN = 11,
    R_ASSIGN = 12,
    R_VALUE = 13,
    R_INCLUDE = 14,
    R_COMMAND = 15,
    R_LABEL = 16,
    R_NAME = 17,
    R_BRACKET_START = 18,
    R_SPACE = 19,
    R_ERROR = 20,
};

class Scanner
{
  public:
    explicit Scanner(std::unique_ptr<Input> main)
    {
        inputs.push_back(std::move(main));
        line = 1;
        column = 1;
    }

    void run()
    {
        for (;;) {
            if (ch(0) < 0) {
                if (inputs.size() == 1) {
                    store(END, "", line, column);
                    return;
                }
                line = inputs.back()->saved_line;
                column = inputs.back()->saved_column;
                inputs.pop_back();
                continue;
            }
            skipByteOrderMark();
            step();
        }
    }

  private:
    std::vector<std::unique_ptr<Input>> inputs;
    int line = 1, column = 1;
    State state = NORMAL;
    const char *prefix = nullptr; // "<plus>"/"<minus>" from += and -=

    Input &in() { return *inputs.back(); }

    // Where the scanner stands, for its messages.
    Place here() const { return Place{nullptr, line, column}; }

    // Editors on Windows start UTF-8 files with EF BB BF; at the start of a
    // file it is no character of the script and moves no column.
    void skipByteOrderMark()
    {
        Input &cur = in();
        if (cur.started)
            return;
        cur.started = true;
        if (ch(0) == 0xEF && ch(1) == 0xBB && ch(2) == 0xBF)
            cur.pos += 3;
    }

    // The byte i positions ahead, or -1 past the end of the current file.
    int ch(size_t i)
    {
        Input &cur = in();
        while (cur.pos + i >= cur.buf.size()) {
            if (!cur.fill()) {
                if (cur.failed)
                    syntaxerrorAt(here(), "Couldn't read %s: %s", cur.name.c_str(), strerror(cur.failed));
                return -1;
            }
        }
        return static_cast<unsigned char>(cur.buf[cur.pos + i]);
    }

    std::string text(size_t from, size_t to) { return in().buf.substr(in().pos + from, to - from); }

    // Consumes n bytes and counts lines and columns over them.
    void consume(size_t n)
    {
        Input &cur = in();
        for (size_t i = 0; i < n; i++) {
            if (cur.buf[cur.pos + i] == '\n') {
                line++;
                column = 1;
            } else {
                column++;
            }
        }
        if (n)
            cur.at_bol = cur.buf[cur.pos + n - 1] == '\n';
        cur.pos += n;
    }

    void store(int type, const std::string &s, int tline, int tcolumn)
    {
        std::string t = s;
        if (prefix && (type == TWIP || type == NUMBER || type == IDENTIFIER))
            t = prefix + t;
        prefix = nullptr;
        if (t.size() >= 0x7FFFFFFF)
            jal_out_of_memory(static_cast<long long>(t.size()) + 1);
        Token token{};
        token.type = type;
        token.text_pos = mem_putstring(&strings, t.data(), static_cast<int>(t.size()));
        token.line = tline;
        token.column = tcolumn;
        mem_put(&tokens, &token, static_cast<int>(sizeof token));
    }

    // Length up to and including the first newline from i on; 0 when the
    // input ends first.
    size_t toNewline(size_t i)
    {
        for (;; i++) {
            int c = ch(i);
            if (c < 0)
                return 0;
            if (c == '\n')
                return i + 1;
        }
    }

    // Length of -?[0-9]+ at the start; 0 when there is none.
    size_t integerPart()
    {
        size_t i = ch(0) == '-' ? 1 : 0;
        if (!isDigit(ch(i)))
            return 0;
        while (isDigit(ch(i)))
            i++;
        return i;
    }

    // A twip: -?[0-9]+(\.([0-9][05]?)?)? followed by whitespace, which is
    // counted in the length.
    size_t matchTwip()
    {
        size_t i = integerPart();
        if (!i)
            return 0;
        size_t best = isSpace(ch(i)) ? i + 1 : 0;
        if (ch(i) == '.') {
            i++;
            if (isSpace(ch(i)))
                best = i + 1;
            if (isDigit(ch(i))) {
                i++;
                if (isSpace(ch(i)))
                    best = i + 1;
                if (ch(i) == '0' || ch(i) == '5') {
                    i++;
                    if (isSpace(ch(i)))
                        best = i + 1;
                }
            }
        }
        return best;
    }

    // A number: -?[0-9]+\.[0-9]+ followed by whitespace.
    size_t matchNumber()
    {
        size_t i = integerPart();
        if (!i || ch(i) != '.' || !isDigit(ch(i + 1)))
            return 0;
        i++;
        while (isDigit(ch(i)))
            i++;
        return isSpace(ch(i)) ? i + 1 : 0;
    }

    // A quoted string; sets unterminated when it meets a newline first.
    size_t matchString(bool &unterminated)
    {
        unterminated = false;
        if (ch(0) != '"')
            return 0;
        for (size_t i = 1;;) {
            int c = ch(i);
            if (c == '"')
                return i + 1;
            if (c == '\n') {
                unterminated = true;
                return i + 1;
            }
            if (c < 0)
                return 0;
            if (c == '\\') {
                int next = ch(i + 1);
                if (next < 0 || next == '\n')
                    return 0;
                i += 2;
            } else {
                i++;
            }
        }
    }

    // A name: a first character, then name characters with runs of '-'
    // between them. Returns the length of the longest name (0 for none) and
    // sets run to the end of the name characters and dashes that follow.
    size_t matchName(size_t from, size_t &run)
    {
        run = from;
        if (!isNameStart(ch(from)))
            return 0;
        size_t end = from + 1;
        size_t i = from + 1;
        for (;;) {
            int c = ch(i);
            if (c == '-') {
                i++;
            } else if (isNameChar(c)) {
                i++;
                end = i;
            } else {
                break;
            }
        }
        run = i;
        return end;
    }

    // A label: ':' up to the first ".end" that is followed by whitespace or
    // the end of the input, else up to the last ".end".
    size_t matchLabel()
    {
        if (ch(0) != ':')
            return 0;
        size_t last = 0;
        for (size_t i = 1; ch(i) >= 0; i++) {
            if (ch(i) == '.' && ch(i + 1) == 'e' && ch(i + 2) == 'n' && ch(i + 3) == 'd') {
                int after = ch(i + 4);
                if (after < 0 || isSpace(after))
                    return i + 4;
                last = i + 4;
            }
        }
        return last;
    }

    size_t matchInclude()
    {
        static const char word[] = ".include";
        for (size_t i = 0; i < 8; i++)
            if (ch(i) != word[i])
                return 0;
        if (!isSpace(ch(8)))
            return 0;
        return toNewline(9);
    }

    void step()
    {
        int c0 = ch(0);
        if (state == BRACKET) {
            if (c0 == ']')
                state = NORMAL;
            consume(1);
            return;
        }

        Rule rule = R_NONE;
        size_t len = 0;
        auto offer = [&](Rule r, size_t n) {
            if (n > len) {
                rule = r;
                len = n;
            }
        };

        offer(R_TWIP, matchTwip());
        offer(R_NUMBER, matchNumber());
        if (c0 == '#' && in().at_bol)
            offer(R_LINE_COMMENT, toNewline(0));
        if ((c0 == ' ' || c0 == '\t' || c0 == '\r') && ch(1) == '#')
            offer(R_COMMENT, toNewline(1));
        bool unterminated;
        size_t slen = matchString(unterminated);
        offer(unterminated ? R_UNTERMINATED : R_STRING, slen);

        size_t run;
        size_t name = matchName(0, run);
        size_t assign_len = 0;
        Rule assign = R_NONE;
        if (name) {
            size_t q = name;
            if (name == run) {
                while (isSpace(ch(q)))
                    q++;
                if (ch(q) == '+' && ch(q + 1) == '=')
                    assign = R_PLUS_ASSIGN, assign_len = q + 2;
                else if (ch(q) == '-' && ch(q + 1) == '=')
                    assign = R_MINUS_ASSIGN, assign_len = q + 2;
                else if (ch(q) == '=')
                    assign = R_ASSIGN, assign_len = q + 1;
            } else if (run == name + 1 && ch(name + 1) == '=') {
                // the name ends in "-" directly before "=": that is -=
                assign = R_MINUS_ASSIGN, assign_len = name + 2;
            }
            offer(assign, assign_len);
        }
        if (state == VALUE) {
            size_t i = 0;
            for (int c; (c = ch(i)) >= 0 && !isSpace(c) && c != ':';)
                i++;
            offer(R_VALUE, i);
        }
        offer(R_INCLUDE, matchInclude());
        if (c0 == '.' && isNameStart(ch(1)))
            offer(R_COMMAND, name);
        offer(R_LABEL, matchLabel());
        offer(R_NAME, name);
        if (state == NORMAL && c0 == '[')
            offer(R_BRACKET_START, 1);
        if (isSpace(c0))
            offer(R_SPACE, 1);
        offer(R_ERROR, 1);

        int tline = line, tcolumn = column;
        switch (rule) {
        case R_TWIP:
        case R_NUMBER:
            // the whitespace behind the value is scanned again
            store(rule == R_TWIP ? TWIP : NUMBER, text(0, len - 1), tline, tcolumn);
            consume(len - 1);
            state = NORMAL;
            break;
        case R_LINE_COMMENT:
        case R_COMMENT:
        case R_SPACE:
            consume(len);
            break;
        case R_STRING:
            store(STRING, unescape(text(1, len - 1)), tline, tcolumn);
            consume(len);
            state = NORMAL;
            break;
        case R_UNTERMINATED:
            syntaxerrorAt(here(), "unterminated string in line %d: %s", tline, text(0, len - 1).c_str());
        case R_PLUS_ASSIGN:
        case R_MINUS_ASSIGN:
        case R_ASSIGN:
            store(ASSIGNMENT, text(0, name), tline, tcolumn);
            prefix = rule == R_PLUS_ASSIGN ? "<plus>" : rule == R_MINUS_ASSIGN ? "<minus>" : nullptr;
            consume(len);
            state = VALUE;
            break;
        case R_VALUE:
        case R_NAME:
            store(IDENTIFIER, text(0, len), tline, tcolumn);
            consume(len);
            state = NORMAL;
            break;
        case R_INCLUDE:
            include(len);
            break;
        case R_COMMAND:
            store(COMMAND, text(1, len), tline, tcolumn);
            consume(len);
            break;
        case R_LABEL:
            store(LABEL, text(1, len - 4), tline, tcolumn);
            consume(len);
            break;
        case R_BRACKET_START:
            consume(1);
            state = BRACKET;
            break;
        default:
            syntaxError();
        }
    }

    void include(size_t len)
    {
        std::string name = text(9, len);
        size_t b = name.find_first_not_of(" \t");
        name.erase(0, b == std::string::npos ? name.size() : b);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' '))
            name.pop_back();
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);

        if (static_cast<int>(inputs.size()) - 1 >= max_include_depth)
            syntaxerrorAt(here(), "Includes nested too deeply");
        // The included file is counted on from the .include; the including
        // file goes on at the line after it.
        int include_line = line, include_column = column;
        std::unique_ptr<Input> next = openInput(name.c_str());
        if (!next)
            syntaxerrorAt(here(), "Couldn't open %s", name.c_str());
        consume(len);
        next->saved_line = line;
        next->saved_column = column;
        line = include_line;
        column = include_column;
        inputs.push_back(std::move(next));
        state = NORMAL;
    }

    // The offending character and the rest of its line; NUL bytes show as
    // nothing.
    [[noreturn]] void syntaxError()
    {
        int c = ch(0);
        std::string rest;
        for (size_t i = 0;; i++) {
            int r = ch(i);
            if (r < 0 || r == '\n')
                break;
            if (r)
                rest += static_cast<char>(r);
        }
        syntaxerrorAt(here(), "Syntax error in line %d, %d: %s%s", line, column, rest.c_str(),
                      isDigit(c) ? " (identifiers must not start with a digit)" : "");
    }
};

Token *scan(std::unique_ptr<Input> main)
{
    mem_clear(&tokens);
    mem_clear(&strings);
    mem_init(&tokens);
    mem_init(&strings);
    mem_put(&strings, "", 1);
    {
        Scanner scanner(std::move(main));
        scanner.run();
    }
    Token *first = reinterpret_cast<Token *>(tokens.buffer);
    size_t count = static_cast<size_t>(tokens.pos) / sizeof(Token);
    for (size_t i = 0; i < count; i++)
        first[i].text = first[i].text_pos ? strings.buffer + first[i].text_pos : nullptr;
    return first;
}

} // namespace

Token *generateTokens(const char *path)
{
    std::unique_ptr<Input> main;
    if (!strcmp(path, "-")) {
        main = std::make_unique<Input>();
        main->fd = 0;
        main->name = "-";
    } else {
        main = openInput(path);
    }
    if (!main) {
        // There is no line to name yet: only the file.
        fprintf(stderr, "\"%s\": error- Couldn't find file %s\n", path, path);
        return nullptr;
    }
    return scan(std::move(main));
}

Token *generateTokensFromMemory(const char *data, size_t len)
{
    auto main = std::make_unique<Input>();
    main->buf.assign(data, len);
    main->eof = true;
    return scan(std::move(main));
}

Token *dropTokensBefore(int first)
{
    int from = first * static_cast<int>(sizeof(Token));
    int bytes = tokens.pos - from;
    char *kept = static_cast<char *>(jal_alloc(bytes));
    memcpy(kept, tokens.buffer + from, static_cast<size_t>(bytes));
    jal_free(tokens.buffer);
    tokens.buffer = kept;
    tokens.len = tokens.pos = bytes;
    tokens.read_pos = 0;
    return reinterpret_cast<Token *>(kept);
}

void freeTokens(Token *)
{
    mem_clear(&tokens);
    mem_clear(&strings);
}
