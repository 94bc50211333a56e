#ifndef TESSEL_SCANNER_H
#define TESSEL_SCANNER_H

#include <cstddef>

// Token kinds; type_names[kind] is the name of each.
enum {
    TWIP = 0,
    NUMBER = 1,
    COMMAND = 2,
    STRING = 3,
    ASSIGNMENT = 4,
    IDENTIFIER = 5,
    LABEL = 6,
    END = 7,
};

extern const char *const type_names[8];

// One token of the script. While scanning, texts live in a growing pool and
// are known by their offset (text_pos, 0 = none); text is set from it once the
// whole script has been read.
struct Token {
    int type;
    int text_pos;
    char *text;
    int line;   // of the token's first character, from 1
    int column; // of the token's first character, from 1
};

// Scans the script at path ("-" for standard input) and every file it
// includes into one token array that ends with exactly one END token.
// A script that cannot be opened gives "Couldn't find file %s" and NULL;
// every other failure ends the program.
Token *generateTokens(const char *path);

// The same for a script held in memory; the files it includes are still read
// from disk.
Token *generateTokensFromMemory(const char *data, size_t len);

// Moves the tokens from index first on to the front of a new array of
// their size and releases the old one; their texts stay where they are.
// Returns the new array, which freeTokens releases.
Token *dropTokensBefore(int first);

// Releases the token array and its texts.
void freeTokens(Token *tokens);

#endif
