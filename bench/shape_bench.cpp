// Shapes: drawing paths and cubic curves into shape records, and reading
// DefineShape bodies back into segment lists and encoding them again.
#include "swf/jalswf.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

namespace
{

// A path of n random cubics within 400 x 400 pixels.
std::string cubic_path(int n)
{
    // The fixed seed repeats the same number sequence on every call, so runs of one build measure
    // the same path.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> c(0, 400);
    std::string s = "M 200 200";
    char buf[96];
    for (int i = 0; i < n; i++) {
        // With coordinates of at most three digits a segment takes up to 26 characters and the
        // NUL, well within buf.
        std::snprintf(buf, sizeof buf, " C %d %d %d %d %d %d", c(rng), c(rng), c(rng), c(rng), c(rng),
                      c(rng));
        s += buf;
    }
    return s;
}

void BM_DrawCubics(benchmark::State &state)
{
    // Built before the loop, so that generating the text is not timed.
    std::string path = cubic_path(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        Drawer d;
        swf_Shape11DrawerInit(&d, nullptr);
        draw_string(&d, path.c_str());
        // The path must be finished before its records are taken. The shape is separate from the
        // drawer: it is still read after the drawer is released and needs its own free.
        d.finish(&d);
        Shape *s = swf_ShapeDrawerToShape(&d);
        d.dealloc(&d);
        bytes = s->bitlen / 8;
        swf_ShapeFree(s);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["record_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DrawCubics)->Arg(1000);

// A DefineShape3 body of the drawn cubics.
Tag *shape_tag(int n)
{
    // Builds the body from two shapes: one holds the drawn records, the other only the styles for
    // the header. The caller deletes the returned tag.
    Drawer d;
    swf_Shape11DrawerInit(&d, nullptr);
    draw_string(&d, cubic_path(n).c_str());
    d.finish(&d);
    // The bounds and the records both come from the drawer, so they are fetched before it is
    // released.
    Rect box = swf_ShapeDrawerGetBBox(&d);
    Shape *records = swf_ShapeDrawerToShape(&d);
    d.dealloc(&d);
    Shape *styles;
    swf_ShapeNew(&styles);
    swf_ShapeAddSolidFillStyle(styles, nullptr);
    swf_ShapeAddLineStyle(styles, 20, nullptr);
    Tag *t = swf_InsertTag(nullptr, TAG_DEFINESHAPE3);
    // The order is that of the tag format: character id, bounds, styles, then the shape records.
    swf_SetU16(t, 1);
    swf_SetRect(t, &box);
    swf_SetShapeHeader(t, styles);
    swf_SetBlock(t, records->data, static_cast<int>(records->bitlen / 8));
    swf_ShapeFree(records);
    swf_ShapeFree(styles);
    return t;
}

void BM_ParseDefineShape(benchmark::State &state)
{
    Tag *t = shape_tag(static_cast<int>(state.range(0)));
    int64_t segments = 0;
    for (auto _ : state) {
        Shape2 s2{};
        swf_ParseDefineShape(t, &s2);
        // Reset on each pass, so that it ends as the count of one parse and not a running sum. The
        // walk over the list is part of the timed work.
        segments = 0;
        for (ShapeLine *l = s2.lines; l; l = l->next)
            segments++;
        swf_Shape2Free(&s2);
    }
    // An item here is a parsed segment, while the drawing benchmark counts input cubics, so the
    // two rates are not directly comparable.
    state.SetItemsProcessed(state.iterations() * segments);
    state.counters["segments"] = static_cast<double>(segments);
    swf_DeleteTag(nullptr, t);
}
BENCHMARK(BM_ParseDefineShape)->Arg(1000);

void BM_Shape2ToShape(benchmark::State &state)
{
    Tag *t = shape_tag(static_cast<int>(state.range(0)));
    Shape2 s2{};
    // Parsed once outside the loop, so only the encoding is timed.
    swf_ParseDefineShape(t, &s2);
    for (auto _ : state) {
        Shape s{};
        swf_Shape2ToShape(&s2, &s);
        benchmark::DoNotOptimize(s.data);
        // The record itself is on the stack, so just its three buffers are freed, once per pass.
        free(s.data);
        free(s.fillstyles);
        free(s.linestyles);
    }
    swf_Shape2Free(&s2);
    swf_DeleteTag(nullptr, t);
}
BENCHMARK(BM_Shape2ToShape)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
