// The token numbers of the ActionScript 3 scanner and what the table in
// tokens.def says about each of them.
#ifndef AS3_TOKENS_H
#define AS3_TOKENS_H

#include <string_view>

// The token numbers. The grammar declares the same names from the same
// table, so they live in a namespace of their own here.
namespace as3token
{
enum : int {
#define AS3_TOKEN(code, symbol, kind, text, after, value, shown) symbol = code,
#include "as3/tokens.def"
#undef AS3_TOKEN
};
} // namespace as3token

enum class TokenKind { NAME, LOOP, KEYWORD, TYPE, SPECIAL, OPERATOR, PREC };

// What the scanner expects after a token: an operand, an operator, or
// nothing (the token is never produced).
enum class TokenAfter { O, X, N };

struct TokenInfo {
    int code;
    const char *symbol;
    TokenKind kind;
    const char *text;
    TokenAfter after;
    const char *shown; // text in token dumps; empty for the number
};

constexpr int first_named_token = 258;

// The row of a named token, or null for a character or an unknown number.
const TokenInfo *token_info(int code);

// The reserved word or operator written as `text`, or null. Words of kind
// TYPE are not reserved: they stay identifiers.
const TokenInfo *token_lookup(std::string_view text);

// A token in readable form for dumps and traces, in a 256-byte buffer that
// the next call overwrites. `text` and `length` are the identifier, the
// string's bytes or the regular expression's pattern.
const char *token2string(int token, const char *text, int length);

#endif
