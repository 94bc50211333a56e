// Messages of the ActionScript 3 compiler and the source position they
// carry. One compilation runs at a time, so the position is process-wide:
// the scanner moves the line and column, the include stack (files.h)
// changes the file.
#ifndef AS3_COMMON_H
#define AS3_COMMON_H

extern char *current_filename;       // the name as the user gave it
extern char *current_filename_short; // a second copy of that name
extern char *current_filename_long;  // the full path, on an error's second line
extern int current_line;             // from 1
extern int current_column;           // from 0

// Below 0 errors are not shown (they still end the run); from 1 warnings,
// from 2 soft warnings, from 3 the scanner's trace are shown.
extern int as3_verbosity;

// "file:line:column: error: text" and the full path on standard error, then
// the run ends with status 1. The text is cut to 1023 bytes.
[[noreturn]] void as3_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "file:line:column: warning: text" on standard error from verbosity 1.
void as3_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same for doubtful but legal code, shown from verbosity 2.
void as3_softwarning(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A caller that compiles text taken from a larger file of its own takes
// the messages over: the hook gets "error" or "warning", the text and the
// position in the compiled text, and prints it as it prints its own. An
// error still ends the run when the hook returns.
extern void (*as3_message_hook)(const char *kind, const char *text, int line, int column);

// The grammar's error routine.
[[noreturn]] void a3_error(const char *text);

// A state that cannot happen: where it was met, as an error.
[[noreturn]] void internal_error(const char *file, int line, const char *function);

// With as3_verbosity from 3: "(tokenizer) text" on standard error, the
// text's own line ends removed.
void tokenizer_trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
