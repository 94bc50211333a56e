// ActionScript 3 in movies of version 9 and above: every .action block of
// a movie goes to the ActionScript 3 compiler, which gathers them into one
// program; at the movie's end that program becomes a DoABC tag behind the
// first tag, and a SymbolClass tag binds the main timeline to its main
// class. The compiler's messages come out as the script's own, at the
// place in the script (or in the file of .action filename=) they concern.
#include <cstring>
#include <string>

#include "as3/abc/abcwrite.h"
#include "as3/common.h"
#include "as3/compiler.h"
#include "base/mem.h"
#include "swf/jalswf.h"
#include "tessel/actionscript3.h"
#include "tessel/commands.h"
#include "tessel/movie.h"
#include "tessel/tessel.h"

namespace
{

// Where the text being compiled stands: a label of the script (its first
// line continues the line of the label's colon), or a file of its own.
struct Origin {
    std::string file; // empty: the script
    int line = 1;
    int column = 0;
};

Origin origin;
bool compiler_used;

void message(const char *kind, const char *msg, int as3_line, int as3_column)
{
    const char *script = filename;
    int saved_line = line, saved_column = column;
    // The compiler's column counts the bytes of its line read so far: the
    // last of them is where it stopped.
    if (origin.file.empty()) {
        line = origin.line + as3_line - 1;
        column = (as3_line == 1 ? origin.column : 0) + as3_column;
    } else {
        filename = origin.file.c_str();
        line = as3_line;
        column = as3_column;
    }
    if (column < 1)
        column = 1;
    if (std::string(kind) == "error")
        syntaxerror("%s", msg);
    warning("%s", msg);
    filename = script;
    line = saved_line;
    column = saved_column;
}

} // namespace

void s_as3action(const char *code, const char *path)
{
    origin = Origin{};
    if (path) {
        origin.file = path;
    } else {
        // The label token is the current one: its colon, then the text.
        origin.line = line;
        origin.column = column;
    }
    as3_message_hook = message;
    as3_setverbosity(verbose - 1);
    compiler_used = true;
    stack[0].as3 = 1;
    as3_parse_bytearray(stack[0].filename, code, static_cast<int>(strlen(code)));
}

void s_writeAS3(Movie *movie)
{
    Tag *abc = swf_InsertTag(movie->firstTag, TAG_DOABC);
    AbcFile *file = as3_getcode();
    swf_WriteABC(abc, file);
    swf_FreeABC(file);
    std::string main = mainclass && *mainclass ? mainclass : "";
    if (main.empty() && as3_getglobalclass())
        main = as3_getglobalclass();
    if (!main.empty()) {
        Tag *symbols = swf_InsertTag(abc, TAG_SYMBOLCLASS);
        swf_SetU16(symbols, 1);
        swf_SetU16(symbols, 0);
        swf_SetString(symbols, main.c_str());
    } else {
        warning("no global public MovieClip subclass");
    }
    as3_destroy();
    compiler_used = false;
}

void s_releaseAS3()
{
    if (compiler_used)
        as3_destroy();
    compiler_used = false;
}
