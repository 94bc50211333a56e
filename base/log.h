#ifndef BASE_LOG_H
#define BASE_LOG_H

#include <cstdio>

// Levels: 0 fatal, 1 error, 2 warning, 3 notice, 4 verbose, 5 debug, 6 trace;
// -1 for a message without a recognised tag. A message begins with its tag:
// "<verbose> parse Command: %s (line %d)".
extern int maxloglevel;
extern int screenloglevel;
extern int fileloglevel;
extern FILE *logFile;
extern const signed char char2loglevel[32];
extern const char *const logimportance[7];
extern const char *const logimportance2[8];

void initLog(const char *filename, int filelevel, const char *s00, const char *s01, int s02, int screenlevel);
void setConsoleLogging(int level);
void setFileLogging(const char *filename, int level, bool append);
void exitLog();
int getScreenLogLevel();
int getLogLevel();
int msg_internal(const char *format, ...) __attribute__((format(printf, 1, 2)));
int msg_str(const char *text);

// The caller's cheap filter before any formatting happens.
inline bool msg_wanted(const char *format)
{
    return format[0] != '<' || char2loglevel[format[1] & 31] <= maxloglevel;
}
#define msg(format, ...) (msg_wanted(format) ? msg_internal(format __VA_OPT__(, ) __VA_ARGS__) : 0)

#endif
