#ifndef TESSEL_ACTIONCODE_H
#define TESSEL_ACTIONCODE_H

// ActionScript 1/2 code of .action, .initaction and the button events,
// compiled for the open movie. What the compiler says about the code is
// said as the script's own message, at the place in the script (or in the
// file the code came from) that it is about, with the line of code and a
// caret under the character; an error of the compiler is a script error.

#include "swf/actions.h"
#include "tessel/cursor.h"

// Where a text of code starts: the place of the label's colon (file null),
// so that the code's first line goes on after it, or a file of its own
// (line 1, column 0).
struct CodeOrigin {
    const char *file;
    int line;
    int column;
};

// The origin of the label that is the current token.
CodeOrigin labelOrigin();
// The origin of code read from the file at path.
CodeOrigin fileOrigin(const char *path);

// The action records of the code, for the open movie's version; never null.
ActionRecord *compileCode(const char *code, const CodeOrigin &origin);
// The bytecode of the code, with its closing End, appended to tag.
void compileCodeInto(Tag *tag, const char *code, const CodeOrigin &origin);

#endif
