/*
 * Expands tokens.def at compile time into one table and answers questions about tokens from it.
 * Lookup by number indexes the rows directly, which holds only because a static_assert checks
 * their order; lookup by spelling goes through a hash map made from the same rows. The dump
 * function adds the scanned text where the token carries some and otherwise falls back on the
 * table.
 */
#include "as3/tokens.h"

#include <cstdio>
#include <string>
#include <unordered_map>

namespace
{

constexpr TokenInfo table[] = {
#define AS3_TOKEN(code, symbol, kind, text, after, value, shown)                                             \
    {code, #symbol, TokenKind::kind, text, TokenAfter::after, shown},
#include "as3/tokens.def"
#undef AS3_TOKEN
};

constexpr int table_size = static_cast<int>(sizeof table / sizeof table[0]);

// token_info indexes the table by number, so the rows must run without gaps.
constexpr bool numbered_in_order()
{
    for (int i = 0; i < table_size; i++)
        if (table[i].code != first_named_token + i)
            return false;
    return true;
}
static_assert(numbered_in_order(), "tokens.def must list the tokens in order of their numbers, without gaps");

char mbuf[256];

} // namespace

const TokenInfo *token_info(int code)
{
    if (code < first_named_token || code >= first_named_token + table_size)
        return nullptr;
    return &table[code - first_named_token];
}

const TokenInfo *token_lookup(std::string_view text)
{
    // Made once, on the first call. The keys are views of the table's string literals, and where
    // two rows share a text the first one stays.
    static const std::unordered_map<std::string_view, const TokenInfo *> words = [] {
        std::unordered_map<std::string_view, const TokenInfo *> m;
        for (const TokenInfo &t : table)
            if (t.kind == TokenKind::LOOP || t.kind == TokenKind::KEYWORD || t.kind == TokenKind::OPERATOR)
                m.emplace(t.text, &t);
        return m;
    }();
    auto it = words.find(text);
    return it == words.end() ? nullptr : it->second;
}

const char *token2string(int token, const char *text, int length)
{
    using namespace as3token;
    if (!text)
        text = "";
    // A row with an empty shown text falls through to the bare number; snprintf cuts long text at
    // 255 characters.
    if (token == 0)
        std::snprintf(mbuf, sizeof mbuf, "***END***");
    else if (token == T_IDENTIFIER)
        std::snprintf(mbuf, sizeof mbuf, "<ID>%s", text);
    else if (token == T_STRING)
        std::snprintf(mbuf, sizeof mbuf, "<string>%.*s (%d bytes)", length, text, length);
    else if (token == T_REGEXP)
        std::snprintf(mbuf, sizeof mbuf, "<regexp>%s", text);
    else if (const TokenInfo *t = token_info(token); t && *t->shown)
        std::snprintf(mbuf, sizeof mbuf, "%s", t->shown);
    else
        std::snprintf(mbuf, sizeof mbuf, "%d", token);
    return mbuf;
}
