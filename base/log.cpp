/*
 * Filters messages by level, formats them and writes them to the console and an optional log file.
 * msg_internal and msg_str first drop what exceeds maxloglevel, then output reads the tag and
 * compares its level with the separate screen and file levels. The setters raise maxloglevel as
 * needed, so it must stay at least as high as both outputs' levels or messages are lost before
 * reaching them.
 */
#include "base/log.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <strings.h>

int maxloglevel = 1;
int screenloglevel = 1;
int fileloglevel = -1;
FILE *logFile = nullptr;

// Level of the letter after "<", indexed by (letter & 31).
const signed char char2loglevel[32] = {
    -1, -1, -1, -1, 5 /*d*/, 1 /*e*/, 0 /*f*/, -1,      -1, -1, -1, -1, -1, -1, 3 /*n*/, -1,
    -1, -1, -1, -1, 6 /*t*/, -1,      4 /*v*/, 2 /*w*/, -1, -1, -1, -1, -1, -1, -1,      -1,
};

const char *const logimportance[7] = {"Fatal", "Error", "Warning", "Notice", "Verbose", "Debug", "Trace"};

// Indexed by level + 1, so that an untagged message, level -1, gets the blank prefix.
const char *const logimportance2[8] = {"       ", "FATAL  ", "ERROR  ", "WARNING",
                                       "NOTICE ", "VERBOSE", "DEBUG  ", "TRACE  "};

void setConsoleLogging(int level)
{
    // Only ever raised here, since the file may still need the higher level: after levels 5 and
    // then 1, the maximum stays 5.
    if (level > maxloglevel)
        maxloglevel = level;
    screenloglevel = level;
}

void setFileLogging(const char *filename, int level, bool append)
{
    if (level > maxloglevel)
        maxloglevel = level;
    if (logFile) {
        fclose(logFile);
        logFile = nullptr;
    }
    if (filename && level >= 0) {
        // If opening fails logFile is null, and output then skips the file whatever the level.
        logFile = fopen(filename, append ? "ab+" : "wb");
        fileloglevel = level;
    } else {
        fileloglevel = 0;
    }
}

void initLog(const char *filename, int filelevel, const char *, const char *, int, int screenlevel)
{
    setFileLogging(filename, filelevel, false);
    setConsoleLogging(screenlevel);
}

void exitLog()
{
    if (!logFile)
        return;
    fclose(logFile);
    logFile = nullptr;
    fileloglevel = -1;
    screenloglevel = 1;
    maxloglevel = 1;
}

int getScreenLogLevel()
{
    return screenloglevel;
}

int getLogLevel()
{
    return maxloglevel;
}

// Whether a message with this text is dropped before it is formatted.
static bool above_max(const char *text)
{
    if (text[0] != '<' || !text[1])
        return false;
    // The position of the letter is its level: with a maximum of 3, "<verbose>" is dropped because
    // 'v' is at 4. Other letters pass.
    const char *p = strchr("fewnvdt", text[1]);
    return p && p - "fewnvdt" > maxloglevel;
}

// Finds the level tag, builds the line and sends it to the outputs.
static void output(const char *text)
{
    int level = -1;
    const char *body = text;
    const char *lt = strchr(text, '<');
    const char *gt = strchr(text, '>');
    if (lt && gt && lt < gt) {
        for (int i = 0; i < 7; i++) {
            // Compares by prefix and ignores case; the tag may stand anywhere in the text, and
            // whatever precedes it is dropped with it.
            if (strncasecmp(lt + 1, logimportance[i], strlen(logimportance[i])) == 0) {
                level = i;
                body = gt + 1;
                while (*body == ' ')
                    body++;
                break;
            }
        }
    }
    std::string line = logimportance2[level + 1];
    line += ' ';
    line += body;
    // Trailing line ends are removed because each output adds its own: "\n" on the console, "\r\n"
    // in the file.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (level <= screenloglevel) {
        fputs(line.c_str(), stdout);
        fputc('\n', stdout);
        fflush(stdout);
    }
    if (level <= fileloglevel && logFile) {
        fputs(line.c_str(), logFile);
        fputs("\r\n", logFile);
        fflush(logFile);
    }
}

int msg_internal(const char *format, ...)
{
    if (above_max(format))
        return 0;
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, 1023, format, ap);
    va_end(ap);
    if (n < 0)
        n = 0;
    // vsnprintf returns the untruncated length. With 2000 it is cut to 1022, which puts the
    // newline at index 1022 and the terminator at 1023, the last byte of buf.
    if (n > 1022)
        n = 1022;
    buf[n] = '\n';
    buf[n + 1] = 0;
    output(buf);
    return 0;
}

// The text is not a format string, so percent signs are kept, and the 1022-character limit does
// not apply.
int msg_str(const char *text)
{
    if (above_max(text))
        return 0;
    output(text);
    return 0;
}
