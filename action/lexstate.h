// Source position tracking and messages shared by the two scanners; each
// scanner keeps one LexState of its own.
#ifndef ACTION_LEXSTATE_H
#define ACTION_LEXSTATE_H

struct LexState {
    const char *lexBuffer; // source still to be read
    long lexBufferLen;
    int sLineNumber; // line ends seen so far
    int column;      // characters of the current line consumed
    char msgbufs[2][1024];
    char *msgline; // the current line's text; the other buffer holds the previous line
    int debug;
    int atEnd; // the scanner has returned the end of the input
};

void lexStart(LexState *s, const char *source, int debug);
// Copies up to `max` (at most 8192) source bytes for the scanner.
int lexRead(LexState *s, char *buf, int max);
// A token (or skipped blank) of n characters.
void lexCount(LexState *s, const char *text, int n);
void lexChar(LexState *s, int c);
void lexNewline(LexState *s);
// A warning with the previous and current line and a caret.
void lexWarning(LexState *s, const char *msg);
// A character that starts no token; it is not counted in the line.
void lexUnrecognized(LexState *s, const char *text);
// An error of the code generator, about the current token of the scanner
// that runs.
void lexCodeError(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The grammar's error routine; `token` is the text of the current token.
void lexError(LexState *s, const char *token, const char *msg);
// The text between a string's quotes with its escapes replaced.
char *lexUnescape(LexState *s, const char *text, int n);

#endif
