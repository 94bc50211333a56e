// ActionScript 1/2 compiler: source text to SWF action records.
#ifndef ACTION_JALACTION_H
#define ACTION_JALACTION_H

// Message hooks. Both take a printf-style format; a hook left null when a
// compilation starts is pointed at the default printer.
typedef void (*SWFMsgFunc)(const char *format, ...) __attribute__((format(printf, 1, 2)));
extern SWFMsgFunc SWF_error;
extern SWFMsgFunc SWF_warn;

// When set, the messages of a compilation come here instead of SWF_error
// and SWF_warn, with their place in the source: the line (from 1) and the
// column (from 1) of the character they are about, and the reason alone,
// without the source line around it. error is 1 for errors, 0 for warnings.
typedef void (*SWFPlacedMsgFunc)(int error, int line, int column, const char *reason);
extern SWFPlacedMsgFunc SWF_placed;

// The SWF version of the code being compiled (set by every compilation).
extern int SWF_versionNum;

// Compiles `source` for SWF `version` (the version-4 dialect at exactly 4).
// On success returns 1 and stores a malloc'd byte array of action records
// (without the closing End) and its length; the caller frees it with free().
// On failure returns 0, *out is null and *outlen 0.
int compileSWFActionCode(const char *source, int version, unsigned char **out, int *outlen);

// Default printers: "error: ..." and "warning: ..." on standard error.
void print_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void print_warn(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
