#ifndef TESTS_TESSEL_SCRIPTED_H
#define TESTS_TESSEL_SCRIPTED_H

// Scripts run command by command inside the test process, as the program
// runs them, with two stand-ins for commands built elsewhere so that there
// are characters to place and filters to give them:
//   .box name width height color   a filled rectangle from (0, 0), no outline
//   .blur name blur blurx blury passes   a blur filter (blur values in pixels)
// A script error ends the run, not the process. Movies are read back with
// Debian's yaswfp through timeline_tags.py.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "swf/jalswf.h"
#include "tessel/commands.h"
#include "tessel/handlers.h"
#include "tessel/movie.h"
#include "tessel/scanner.h"
#include "tessel/tessel.h"
#include "tessel/values.h"
#include "tests/support/testutil.h"
#include "tests/tessel/inprocess.h"

namespace scripted
{

inline int standInBox(StringMap *args)
{
    int w = parseTwip(lu(args, "width"));
    int h = parseTwip(lu(args, "height"));
    RGBA color = parseColor(lu(args, "color"));
    tag = swf_InsertTag(tag, TAG_DEFINESHAPE);
    swf_ShapeSetRectangle(tag, static_cast<U16>(id), w, h, &color);
    s_addcharacter(lu(args, "name"), static_cast<U16>(id), tag, Rect{0, 0, w, h});
    incrementid();
    return 0;
}

inline int standInBlur(StringMap *args)
{
    auto *f = reinterpret_cast<BlurFilter *>(swf_NewFilter(FILTERTYPE_BLUR));
    const char *blur = lu(args, "blur");
    const char *bx = lu(args, "blurx");
    const char *by = lu(args, "blury");
    f->blurx = parseFloat(*bx ? bx : blur);
    f->blury = parseFloat(*by ? by : blur);
    f->passes = parseInt(lu(args, "passes"));
    dict_put(&filters, lu(args, "name"), f);
    return 0;
}

struct Run {
    bool failed = false; // a script error stopped it
    std::string err;     // standard error
};

// The map of one command, destroyed however the command ends.
struct Arguments {
    StringMap *map = nullptr;
    ~Arguments()
    {
        if (map)
            map_destroy(map);
    }
};

// Runs the script's commands; what the script leaves open stays open for
// the test to look at until finish(). Movies go to `movie`.
inline Run run(const std::string &script, const std::string &movie = "out.swf")
{
    static std::string output;
    output = movie;
    outputname = output.c_str();
    override_outputname = true;
    findCommand("box")->handler = standInBox;
    findCommand("blur")->handler = standInBlur;
    id = 0; // as in a fresh process
    change_sets_all = 0;
    Run r;
    inprocess::Outcome o = inprocess::run([&] {
        file = generateTokensFromMemory(script.data(), script.size());
        pos = 0;
        while (!noMoreTokens()) {
            readToken();
            if (type != COMMAND)
                syntaxerror("command expected");
            std::string command = text;
            CommandSpec *row = findCommand(command.c_str());
            if (!row)
                syntaxerror("command %s not known", command.c_str());
            Arguments args;
            args.map = parseArguments(command.c_str(), row->defaults);
            if (command != "flash" && !stackpos)
                syntaxerror("No movie defined- use .flash first");
            row->handler(args.map);
        }
    });
    r.failed = o.exited;
    r.err = o.err;
    return r;
}

// Frees the tokens and whatever the script left open.
inline void finish()
{
    if (stackpos)
        freeDictionaries();
    if (file)
        freeTokens(file);
    file = nullptr;
}

// Runs a whole script into dir/out.swf.
inline Run compile(const testutil::TempDir &dir, const std::string &script)
{
    Run r = run(script, dir.file("out.swf"));
    if (!r.failed) {
        inprocess::Outcome o = inprocess::run([] { s_close(); });
        r.failed = o.exited;
        r.err += o.err;
    }
    finish();
    return r;
}

// The tags of a movie as yaswfp reads them, one line each (see
// timeline_tags.py); empty with a test failure when it cannot be read.
inline std::string tags(const std::string &movie)
{
    return testutil::tool_output("/tests/tessel/timeline_tags.py", {movie});
}

// The lines of a tag listing that start with one of the prefixes.
inline std::string only(const std::string &listing, std::initializer_list<const char *> prefixes)
{
    std::string out;
    for (const std::string &line : testutil::lines(listing)) {
        for (const char *p : prefixes) {
            if (line.compare(0, strlen(p), p) == 0) {
                out += line + "\n";
                break;
            }
        }
    }
    return out;
}

// The script's message as the diagnostics print it: the text after "error- ".
inline std::string message(const std::string &err)
{
    size_t at = err.find("error- ");
    if (at == std::string::npos)
        return err;
    std::string m = err.substr(at + 7);
    if (!m.empty() && m.back() == '\n')
        m.pop_back();
    return m;
}

} // namespace scripted

#endif
