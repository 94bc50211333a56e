// Fonts and a large static text, step by step: loading DejaVu Sans through
// FreeType, the layout and sorting every loaded font gets, marking and
// reducing to the glyphs of a text of 5,000 characters over 200 lines, and
// writing the font tag and the text tag.
#include "swf/jalswf.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

const char *const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 200 lines of 25 characters: words of the Latin alphabet, digits and a few
// accented letters, as a long text in a movie would hold.
std::string large_text()
{
    static const char *const words[] = {"tessel", "Font", "gl\xC3\xBDph",      "text",
                                        "movie",  "2011", "\xC3\xA9t\xC3\xA9", "Quartz",
                                        "vex",    "jumps"};
    std::string text;
    for (int line = 0; line < 200; line++) {
        std::string l;
        for (int w = line; static_cast<int>(l.size()) < 25; w += 3)
            l += std::string(words[w % 10]) + " ";
        text += l.substr(0, 25);
        if (line < 199)
            text += "\n";
    }
    return text;
}

Font *load(int flashtype)
{
    return swf_LoadFont(kDejaVu, flashtype);
}

void BM_LoadTrueType(benchmark::State &state)
{
    int glyphs = 0;
    for (auto _ : state) {
        Font *f = load(static_cast<int>(state.range(0)));
        glyphs = f ? f->numchars : 0;
        swf_FontFree(f);
    }
    state.counters["glyphs"] = glyphs;
}
BENCHMARK(BM_LoadTrueType)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PrepareForEditText(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Font *f = load(0);
        state.ResumeTiming();
        swf_FontPrepareForEditText(f);
        state.PauseTiming();
        swf_FontFree(f);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrepareForEditText)->Unit(benchmark::kMillisecond);

void BM_UseAndReduce(benchmark::State &state)
{
    std::string text = large_text();
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Font *f = load(0);
        swf_FontPrepareForEditText(f);
        state.ResumeTiming();
        swf_FontInitUsage(f);
        swf_FontUseUTF8(f, reinterpret_cast<const U8 *>(text.c_str()), 0);
        kept = swf_FontReduce_tessel(f);
        state.PauseTiming();
        swf_FontFree(f);
        state.ResumeTiming();
    }
    state.counters["glyphs_kept"] = kept;
}
BENCHMARK(BM_UseAndReduce)->Unit(benchmark::kMillisecond);

void BM_FontAndTextTags(benchmark::State &state)
{
    std::string text = large_text();
    Font *f = load(0);
    swf_FontPrepareForEditText(f);
    swf_FontInitUsage(f);
    swf_FontUseUTF8(f, reinterpret_cast<const U8 *>(text.c_str()), 0);
    swf_FontReduce_tessel(f);
    f->id = 1;
    size_t bytes = 0;
    for (auto _ : state) {
        Tag *font = swf_InsertTag(nullptr, TAG_DEFINEFONT2);
        swf_FontSetDefine2(font, f);
        Tag *t = swf_InsertTag(font, TAG_DEFINETEXT2);
        swf_SetU16(t, 2);
        RGBA black = {255, 0, 0, 0};
        swf_SetDefineText(t, f, &black, text.c_str(), 100);
        bytes = font->len + t->len;
        swf_DeleteTag(nullptr, t);
        swf_DeleteTag(nullptr, font);
    }
    state.counters["tag_bytes"] = static_cast<double>(bytes);
    swf_FontFree(f);
}
BENCHMARK(BM_FontAndTextTags)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
