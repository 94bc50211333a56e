// Builds a movie from a file of ActionScript 1/2 source for the player cases
// as_*.json: the source compiled by the SWF library into DoAction tags on a
// 100 x 100 stage.
//
//   as_movie [--swf-version N] [--frames N] [--clip NAME] -o OUT.swf SOURCE
//
// The code before the first line that reads exactly "// frame N" runs in
// frame 1; such a line starts the code of frame N. --clip places an empty
// sprite with that instance name in frame 1, before its code.
//
// The run-case harness calls it in place of tessel, so the options of the
// case ("tesselArgs") come first. Exit status 1 when the source does not
// compile (the compiler's messages are on standard error).
#include "swf/actions.h"
#include "swf/movie.h"
#include "swf/records.h"
#include "swf/tags.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

static int usage()
{
    std::fprintf(stderr, "usage: as_movie [--swf-version N] [--frames N] [--clip NAME] -o OUT.swf SOURCE\n");
    return 2;
}

// The source split into the code of each frame.
static std::vector<std::string> frame_code(const std::string &text, int &frames)
{
    std::vector<std::string> code(1);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        int n = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "// frame %d%c", &n, &rest) == 1 && n > static_cast<int>(code.size()) &&
            n <= 1000) {
            code.resize(static_cast<size_t>(n));
            continue;
        }
        code.back() += line + "\n";
    }
    if (static_cast<int>(code.size()) > frames)
        frames = static_cast<int>(code.size());
    return code;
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
    std::vector<std::string> code = frame_code(text.str(), frames);

    Movie m{};
    m.fileVersion = static_cast<U8>(version);
    m.movieSize = {0, 0, 100 * 20, 100 * 20};
    m.frameRate = 12 << 8;
    m.frameCount = static_cast<U16>(frames);
    Tag *t = m.firstTag = swf_InsertTag(nullptr, TAG_SETBACKGROUNDCOLOR);
    const RGBA white = {255, 255, 255, 255};
    swf_SetRGB(t, &white);
    if (clip) {
        t = swf_InsertTag(t, TAG_DEFINESPRITE);
        swf_SetU16(t, 1);
        swf_SetU16(t, 1);
        swf_SetU16(t, TAG_SHOWFRAME << 6);
        swf_SetU16(t, TAG_END);
        t = swf_InsertTag(t, TAG_PLACEOBJECT2);
        swf_SetU8(t, 0x22); // has name, has character
        swf_SetU16(t, 1);   // depth
        swf_SetU16(t, 1);   // character
        swf_SetString(t, clip);
    }
    for (int f = 0; f < frames; f++) {
        const std::string &c = static_cast<size_t>(f) < code.size() ? code[static_cast<size_t>(f)] : "";
        if (!c.empty()) {
            ActionRecord *list = swf_ActionCompile(c.c_str(), version);
            if (!list) {
                std::fprintf(stderr, "as_movie: the code of frame %d does not compile at version %d\n", f + 1,
                             version);
                swf_FreeTags(&m);
                return 1;
            }
            t = swf_InsertTag(t, TAG_DOACTION);
            swf_ActionSet(t, list);
            swf_ActionFree(list);
        }
        t = swf_InsertTag(t, TAG_SHOWFRAME);
    }
    swf_InsertTag(t, TAG_END);
    int ok = swf_SaveSWF(&m, out);
    swf_FreeTags(&m);
    return ok == 1 ? 0 : 1;
}
