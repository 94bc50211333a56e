// Feeds arbitrary text to the value parsers: expressions, colours, boxes,
// points, sizes, colour transforms, filter lists, .define names. The first
// byte picks the parser, the rest (up to a NUL) is the text. A script error
// throws through the exit hook, so that one input ends and the next starts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/quiet.h"
#include "tessel/commands.h"
#include "tessel/handlers.h"
#include "tessel/movie.h"
#include "tessel/tessel.h"
#include "tessel/values.h"

namespace
{

// Builds the argument map by hand and runs the .define handler on it, without going through the
// scanner.
void define(const std::string &name, const std::string &value)
{
    StringMap *args = static_cast<StringMap *>(jal_alloc(sizeof(StringMap)));
    map_init(args);
    map_put(args, string_new2("name"), string_new(name.data(), static_cast<int>(name.size())));
    map_put(args, string_new2("value"), string_new(value.data(), static_cast<int>(value.size())));
    // A script error leaves c_define as an exception, so the map is freed here and the exception
    // passed on to the catch in the entry point.
    try {
        c_define(args);
    } catch (...) {
        map_destroy(args);
        throw;
    }
    map_destroy(args);
}

void parse(int which, const std::string &text)
{
    const char *t = text.c_str();
    // The parsers with two arguments get the text split at the first bar: "10|20" gives "10" and
    // "20". With no bar, left is the whole text and right is empty.
    size_t bar = text.find('|');
    std::string left = text.substr(0, bar), right = bar == std::string::npos ? "" : text.substr(bar + 1);
    switch (which) {
    case 0:
        parseTwip(t);
        break;
    case 1: {
        RGBA c;
        parseColor2(t, &c);
        break;
    }
    case 2:
        parseBox(t);
        break;
    case 3:
        parsePoint(t);
        break;
    case 4:
        parseMulAdd(t);
        break;
    case 5:
        mergeMulAdd(parseMulAdd(left.c_str()), parseMulAdd(right.c_str()));
        break;
    case 6:
        parseNewSize(left.c_str(), atoi(right.c_str()));
        break;
    case 7:
        parsePxOrPercent(t);
        break;
    case 8:
        parseInt(t);
        break;
    case 9:
        free(parseFilters(t));
        break;
    case 10:
        getPoint(parseBox(left.c_str()), right.c_str());
        break;
    case 11:
        // Each call moves the cursor on and returns a word to be freed. The empty word ends the
        // loop, and it is tested before the free because the test reads it.
        for (const char *cursor = t;;) {
            char *word = gradient_getToken(&cursor);
            bool last = !*word;
            free(word);
            if (last)
                break;
        }
        break;
    default:
        // Defines left as right, then parses the name as a value, so that the lookup of a defined
        // name runs too.
        define(left, right);
        parseTwip(left.c_str());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    // Runs once per process; the dictionaries are not emptied here between inputs.
    static bool ready = [] {
        jal_exit_hook = throwExit;
        filename = "fuzz.tes";
        dict_init(&filters, 16);
        dict_init(&gradients, 16);
        dict_init(&interpolations, 16);
        initBuiltIns();
        return true;
    }();
    (void)ready;
    if (!size)
        return 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    // Cuts at the first NUL, so that the string's length agrees with what the parsers see through
    // c_str().
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    try {
        // 13 is cases 0 to 11 plus the default.
        parse(data[0] % 13, text);
    } catch (const Exited &) {
    }
    return 0;
}
