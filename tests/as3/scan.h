#ifndef TESTS_AS3_SCAN_H
#define TESTS_AS3_SCAN_H

// Runs the ActionScript 3 scanner inside the test: a text becomes the list
// of its tokens in readable form, and an error ends the scan instead of the
// process, with what it printed kept.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "as3/common.h"
#include "as3/files.h"
#include "as3/tokenizer.h"
#include "base/mem.h"

namespace as3scan
{

struct Exited {
    int status;
};

// Runs f with the exit hook set and standard error captured.
struct Outcome {
    bool exited = false;
    int status = 0;
    std::string err;
};

template <class F> Outcome run(F f)
{
    Outcome o;
    jal_exit_hook = [](int status) { throw Exited{status}; };
    testing::internal::CaptureStderr();
    try {
        f();
    } catch (const Exited &e) {
        o.exited = true;
        o.status = e.status;
    }
    o.err = testing::internal::GetCapturedStderr();
    jal_exit_hook = nullptr;
    return o;
}

// A token as the tables write it: the identifier, string, pattern or number
// in brackets behind its class, a loop keyword with its label, every other
// token as its text.
inline std::string show(int token, const TokenValue &v)
{
    using namespace as3token;
    char buf[64];
    switch (token) {
    case T_IDENTIFIER:
        return "id(" + std::string(v.id) + ")";
    case T_STRING: {
        std::string s = "str(";
        for (int i = 0; i < v.str.len; i++) {
            unsigned char c = static_cast<unsigned char>(v.str.str[i]);
            if (c < 0x20 || c >= 0x7f) {
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                s += buf;
            } else {
                s += static_cast<char>(c);
            }
        }
        return s + ")";
    }
    case T_REGEXP:
        return "re(" + std::string(v.regexp.pattern) + "," + v.regexp.options + ")";
    case T_INT:
        return "int(" + std::to_string(v.number_int) + ")";
    case T_FLOAT:
        std::snprintf(buf, sizeof buf, "float(%.17g)", v.number_float);
        return buf;
    }
    if (const TokenInfo *t = token_info(token)) {
        if (t->kind == TokenKind::LOOP)
            return std::string(t->text) + "(" + v.id + ")";
        return t->text;
    }
    return std::string(1, static_cast<char>(token));
}

struct Position {
    int line, column;
    bool operator==(const Position &) const = default;
};

struct Scan {
    std::vector<std::string> tokens;
    std::vector<Position> positions; // after each token
    std::vector<int> conditions;     // the condition each token left
    Outcome outcome;
};

// Calls made between tokens, as the grammar does: after the given number of
// tokens, the switch.
using Switches = std::map<size_t, void (*)()>;

// Scans the text as the driver does: the text is entered as the file "t.as"
// (full path "/src/t.as") and read from memory.
inline Scan scan(const std::string &source, const Switches &switches = {})
{
    Scan s;
    enter_file("t.as", "/src/t.as", nullptr);
    s.outcome = run([&] {
        as3_buffer_input(source.data(), static_cast<int>(source.size()));
        for (size_t n = 0; n < 10000; n++) {
            if (auto it = switches.find(n); it != switches.end())
                it->second();
            int token = as3_lex();
            if (!token)
                break;
            s.tokens.push_back(show(token, a3_lval));
            s.positions.push_back({current_line, current_column});
            s.conditions.push_back(tokenizer_condition());
            tokenvalue_free(token, &a3_lval);
        }
    });
    as3_lex_destroy();
    while (include_stack_ptr > 0)
        leave_file();
    return s;
}

// The first line of what an error printed, without the position prefix.
inline std::string message(const Outcome &o)
{
    std::string line = o.err.substr(0, o.err.find('\n'));
    size_t at = line.find(": error: ");
    return at == std::string::npos ? line : line.substr(at + 9);
}

// Test names from the cases' descriptions.
template <class Case> std::string case_name(const testing::TestParamInfo<Case> &info)
{
    std::string name = std::to_string(info.index) + "_";
    for (const char *p = info.param.what; *p; p++)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// A text whose scan ends the run with an error.
struct ErrorCase {
    const char *what;
    std::string source;
    std::string message;
};

inline void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << testing::PrintToString(c.source);
}

class ScanError : public testing::TestWithParam<ErrorCase>
{
};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScanError);

TEST_P(ScanError, EndsTheRun)
{
    const ErrorCase &c = GetParam();
    auto s = scan(c.source);
    ASSERT_TRUE(s.outcome.exited) << c.source;
    EXPECT_EQ(s.outcome.status, 1);
    EXPECT_EQ(message(s.outcome), c.message) << c.source;
}

} // namespace as3scan

#endif
