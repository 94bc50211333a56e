#ifndef TESSEL_CURSOR_H
#define TESSEL_CURSOR_H

// The token cursor over the scanned script, and the script's diagnostics:
// a message names the script and the position of the current token, and a
// script error runs the clean-up hook before the program exits.

#include "tessel/scanner.h"

struct ScriptCursor {
    Token *file = nullptr; // the whole token array
    int pos = 0;           // index of the next token
    // The current token.
    int type = END;
    char *text = nullptr;
    int textlen = 0;
    int line = 0;
    int column = 0;
    // Run by syntaxerror before the program exits; whoever owns state that
    // must be released on a script error (the dictionaries of a movie, the
    // fonts of the pre-pass) sets it, and clears it when that state is gone.
    void (*cleanUp)() = nullptr;
};

// The one cursor of the run; a run ends by giving it a fresh one.
extern ScriptCursor scriptCursor;

// Its fields, under the names the commands use.
inline Token *&file = scriptCursor.file;
inline int &pos = scriptCursor.pos;
inline int &type = scriptCursor.type;
inline char *&text = scriptCursor.text;
inline int &textlen = scriptCursor.textlen;
inline int &line = scriptCursor.line;
inline int &column = scriptCursor.column;
inline void (*&cleanUp)() = scriptCursor.cleanUp;

void readToken();      // makes the next token current; fails at the end token
void pushBack();       // steps back one token
void skipParameters(); // up to the next command, which stays unread
bool noMoreTokens();   // whether the next token is the end token
// Releases the tokens read so far, but for the few that pushBack may step
// back to.
void dropReadTokens();

// Script diagnostics, naming the script and the current token's position.
// syntaxerror runs cleanUp and exits with status 1.
[[noreturn]] void syntaxerror(const char *format, ...) __attribute__((format(printf, 1, 2)));
void warning(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The same for a place other than the current token's: a position of the
// scanner, or of code compiled from a label or a file (file null: the
// script).
struct Place {
    const char *file;
    int line;
    int column;
};
[[noreturn]] void syntaxerrorAt(const Place &place, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void warningAt(const Place &place, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
