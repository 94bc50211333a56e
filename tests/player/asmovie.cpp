// Builds a movie from a file of ActionScript 1/2 source for the player cases
// as_*.json: the source compiled by the SWF library into action records on a
// 100 x 100 stage.
//
//   as_movie [--swf-version N] [--frames N] [--clip NAME] -o OUT.swf SOURCE
//
// The source is cut into sections at lines that read exactly:
//   "// frame N"    the code of frame N (a DoAction tag); the code before the
//                   first such line belongs to frame 1
//   "// init"       a DoInitAction tag for the sprite (character 1)
//   "// on press", "// on release"
//                   the actions of a button that covers the stage (a
//                   DefineButton2 placed above everything else)
// --clip places the empty sprite with that instance name in frame 1.
//
// The run-case harness calls it in place of tessel, so the options of the
// case ("tesselArgs") come first. Exit status 1 when the source does not
// compile (the compiler's messages are on standard error).
#include "swf/actions.h"
#include "swf/buttons.h"
#include "swf/movie.h"
#include "swf/records.h"
#include "swf/shapes.h"
#include "swf/tags.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

static int usage()
{
    std::fprintf(stderr, "usage: as_movie [--swf-version N] [--frames N] [--clip NAME] -o OUT.swf SOURCE\n");
    return 2;
}

struct Sections {
    std::vector<std::string> frames = std::vector<std::string>(1);
    std::string init;
    std::string press;
    std::string release;
};

static Sections split(const std::string &text, int &frames)
{
    Sections out;
    std::string *current = &out.frames[0];
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        int n = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "// frame %d%c", &n, &rest) == 1 && n >= 1 && n <= 1000) {
            if (n > static_cast<int>(out.frames.size()))
                out.frames.resize(static_cast<size_t>(n));
            current = &out.frames[static_cast<size_t>(n - 1)];
        } else if (line == "// init") {
            current = &out.init;
        } else if (line == "// on press") {
            current = &out.press;
        } else if (line == "// on release") {
            current = &out.release;
        } else {
            *current += line + "\n";
        }
    }
    if (static_cast<int>(out.frames.size()) > frames)
        frames = static_cast<int>(out.frames.size());
    return out;
}

static ActionRecord *compile(const std::string &code, int version, const char *what)
{
    ActionRecord *list = swf_ActionCompile(code.c_str(), version);
    if (!list)
        std::fprintf(stderr, "as_movie: the code of %s does not compile at version %d\n", what, version);
    return list;
}

// Appends the compiled code to the tag; false when it does not compile.
static bool set_code(Tag *t, const std::string &code, int version, const char *what)
{
    ActionRecord *list = compile(code, version, what);
    if (!list)
        return false;
    swf_ActionSet(t, list);
    swf_ActionFree(list);
    return true;
}

enum { SPRITE_ID = 1, HIT_SHAPE_ID = 2, BUTTON_ID = 3 };

static bool build(Movie *m, const Sections &src, int version, int frames, const char *clip)
{
    Tag *t = m->firstTag = swf_InsertTag(nullptr, TAG_SETBACKGROUNDCOLOR);
    const RGBA white = {255, 255, 255, 255};
    swf_SetRGB(t, &white);
    if (clip || !src.init.empty()) {
        t = swf_InsertTag(t, TAG_DEFINESPRITE);
        swf_SetU16(t, SPRITE_ID);
        swf_SetU16(t, 1);
        swf_SetU16(t, TAG_SHOWFRAME << 6);
        swf_SetU16(t, TAG_END);
    }
    if (!src.init.empty()) {
        t = swf_InsertTag(t, TAG_DOINITACTION);
        swf_SetU16(t, SPRITE_ID);
        if (!set_code(t, src.init, version, "init"))
            return false;
    }
    if (clip) {
        t = swf_InsertTag(t, TAG_PLACEOBJECT2);
        swf_SetU8(t, 0x22); // has name, has character
        swf_SetU16(t, 1);   // depth
        swf_SetU16(t, SPRITE_ID);
        swf_SetString(t, clip);
    }
    if (!src.press.empty() || !src.release.empty()) {
        const RGBA grey = {255, 200, 200, 200};
        swf_ShapeSetRectangle(t = swf_InsertTag(t, TAG_DEFINESHAPE), HIT_SHAPE_ID, 2000, 2000, &grey);
        t = swf_InsertTag(t, TAG_DEFINEBUTTON2);
        swf_SetU16(t, BUTTON_ID);
        swf_ButtonSetFlags(t, 0);
        swf_ButtonSetRecord(t, BS_UP | BS_OVER | BS_DOWN | BS_HIT, HIT_SHAPE_ID, 1, nullptr, nullptr);
        swf_SetU8(t, 0);
        int conditions = 0;
        // Conditions: 0x0004 over-up to over-down (press), 0x0008 back (release).
        for (auto [code, bits, what] :
             {std::tuple(&src.press, 0x0004, "on press"), std::tuple(&src.release, 0x0008, "on release")}) {
            if (code->empty())
                continue;
            swf_ButtonSetCondition(t, static_cast<U16>(bits));
            if (!set_code(t, *code, version, what))
                return false;
            conditions++;
        }
        swf_ButtonPostProcess(t, conditions);
        t = swf_InsertTag(t, TAG_PLACEOBJECT2);
        swf_SetU8(t, 0x02); // has character
        swf_SetU16(t, 2);   // depth
        swf_SetU16(t, BUTTON_ID);
    }
    for (int f = 0; f < frames; f++) {
        const std::string &code =
            static_cast<size_t>(f) < src.frames.size() ? src.frames[static_cast<size_t>(f)] : "";
        if (!code.empty()) {
            t = swf_InsertTag(t, TAG_DOACTION);
            std::string what = "frame " + std::to_string(f + 1);
            if (!set_code(t, code, version, what.c_str()))
                return false;
        }
        t = swf_InsertTag(t, TAG_SHOWFRAME);
    }
    swf_InsertTag(t, TAG_END);
    return true;
}

int main(int argc, char **argv)
{
    int version = 6;
    int frames = 1;
    const char *clip = nullptr;
    const char *out = nullptr;
    const char *source = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if ((a == "--swf-version" || a == "--frames" || a == "--clip" || a == "-o") && i + 1 < argc) {
            const char *v = argv[++i];
            if (a == "-o")
                out = v;
            else if (a == "--clip")
                clip = v;
            else
                (a == "--frames" ? frames : version) = std::atoi(v);
        } else if (a[0] != '-' && !source) {
            source = argv[i];
        } else {
            return usage();
        }
    }
    if (!out || !source || version < 4 || version > 8 || frames < 1 || frames > 1000)
        return usage();

    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "as_movie: cannot read %s\n", source);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    Sections src = split(text.str(), frames);

    Movie m{};
    m.fileVersion = static_cast<U8>(version);
    m.movieSize = {0, 0, 100 * 20, 100 * 20};
    m.frameRate = 12 << 8;
    m.frameCount = static_cast<U16>(frames);
    bool built = build(&m, src, version, frames, clip);
    int ok = built ? swf_SaveSWF(&m, out) : 0;
    swf_FreeTags(&m);
    return ok == 1 ? 0 : 1;
}
