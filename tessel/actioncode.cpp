#include "tessel/actioncode.h"

#include <cstring>
#include <string>

#include "action/jalaction.h"
#include "swf/jalswf.h"
#include "tessel/movie.h"
#include "tessel/tessel.h"

namespace
{

// The compilation that runs: its code and origin, and the first error the
// compiler reported, which ends the run once the compiler has returned.
struct Compilation {
    const char *code = nullptr;
    CodeOrigin origin{};
    bool failed = false;
    Place errorPlace{};
    std::string error;
};

Compilation running;

// Line n (from 1) of the code, without its line end.
std::string codeLine(const char *code, int n)
{
    const char *p = code;
    for (int i = 1; i < n && p; i++) {
        p = strchr(p, '\n');
        if (p)
            p++;
    }
    if (!p)
        return "";
    size_t len = strcspn(p, "\n");
    if (len && p[len - 1] == '\r')
        len--;
    return std::string(p, len);
}

// The reason, then the line of code and a caret under the column (tabs in
// the line are kept in the caret's line so that it stands right). Of a long
// line only a part around the caret is shown.
std::string withCaret(const std::string &reason, const char *code, int line, int column)
{
    std::string text = codeLine(code, line);
    if (text.empty())
        return reason;
    size_t caret = column > 0 ? static_cast<size_t>(column - 1) : 0;
    if (caret > text.size())
        caret = text.size();
    const size_t before = 160, width = 320;
    size_t from = caret > before ? caret - before : 0;
    std::string shown = text.substr(from, width);
    std::string marks;
    for (size_t i = from; i < caret; i++)
        marks += text[i] == '\t' ? '\t' : ' ';
    return reason + "\n" + shown + "\n" + marks + "^";
}

bool blank(const std::string &text)
{
    return text.find_first_not_of(" \t\r") == std::string::npos;
}

void placed(int error, int codeline, int codecolumn, const char *reason)
{
    // A message about the end of the code (one that is missing something)
    // points behind the last character there is.
    if (codeline > 1 && blank(codeLine(running.code, codeline).substr(0, static_cast<size_t>(codecolumn)))) {
        int last = codeline - 1;
        while (last > 1 && blank(codeLine(running.code, last)))
            last--;
        codeline = last;
        codecolumn = static_cast<int>(codeLine(running.code, last).size()) + 1;
    }
    const CodeOrigin &o = running.origin;
    Place at{o.file, o.line + codeline - 1, (codeline == 1 ? o.column : 0) + codecolumn};
    if (at.column < 1)
        at.column = 1;
    std::string message = withCaret(reason, running.code, codeline, codecolumn);
    if (!error) {
        warningAt(at, "%s", message.c_str());
        return;
    }
    if (!running.failed) {
        running.failed = true;
        running.errorPlace = at;
        running.error = message;
    }
}

} // namespace

CodeOrigin labelOrigin()
{
    return CodeOrigin{nullptr, line, column};
}

CodeOrigin fileOrigin(const char *path)
{
    return CodeOrigin{path, 1, 0};
}

namespace
{

// Runs the action compiler through run(version) with its messages located
// in the script; an error stops the run at its place once undo() has
// released what run() made.
template <class Run, class Undo>
void compileLocated(const char *code, const CodeOrigin &origin, Run run, Undo undo)
{
    Movie *movie = currentMovie();
    running = Compilation{};
    running.code = code;
    running.origin = origin;
    SWF_placed = placed;
    bool ok = run(movie ? movie->fileVersion : 0);
    SWF_placed = nullptr;
    Compilation done = running;
    running = Compilation{};
    if (done.failed) {
        undo();
        syntaxerrorAt(done.errorPlace, "%s", done.error.c_str());
    }
    if (!ok)
        syntaxerror("Couldn't compile ActionScript");
}

} // namespace

ActionRecord *compileCode(const char *code, const CodeOrigin &origin)
{
    ActionRecord *list = nullptr;
    compileLocated(
        code, origin,
        [&](int version) {
            list = swf_ActionCompile(code, version);
            return list != nullptr;
        },
        [&] {
            if (list)
                swf_ActionFree(list);
        });
    return list;
}

void compileCodeInto(Tag *tag, const char *code, const CodeOrigin &origin)
{
    compileLocated(
        code, origin, [&](int version) { return swf_ActionCompileInto(tag, code, version); }, [] {});
}
