// Filter lists as keys of a history: lists between two keys made filter by
// filter and field by field, fading filters in and out from the neutral ones,
// gradients given more stops, and the copies handed out per frame.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "swf/filters.h"
#include "tessel/filterinterp.h"
#include "tessel/history.h"
#include "tessel/movie.h"
#include "tests/support/testutil.h"
#include "tests/tessel/inprocess.h"

namespace
{

using inprocess::error;

// An open movie provides the neutral filters; the filters made here are
// freed with the test.
class Filters : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Runs again from reopen() as well as before each test, so it must leave a freshly opened
        // movie and an empty history with no filter list begun.
        do_exports = 0;
        s_swf(dir.file("m.swf").c_str(), Rect{0, 0, 200, 200}, 8, 50 * 256, 2, RGBA{255, 0, 0, 0});
        h = history_new();
    }
    void TearDown() override
    {
        // The filters are freed as bare structs and the gradients from their own list. A glow
        // borrows its gradient, and several glows or a test may refer to the same one, so freeing
        // through the filter could release it twice.
        history_free(h);
        for (Filter *f : made)
            jal_free(f);
        for (Gradient *g : gradients)
            freeGradient(g);
        freeDictionaries();
    }

    // Equal passes at both keys stay constant, so tests that look at fading can leave them at 1.
    BlurFilter *blur(double x, double y, int passes = 1)
    {
        auto *f = reinterpret_cast<BlurFilter *>(keep(swf_NewFilter(FILTERTYPE_BLUR)));
        f->blurx = x;
        f->blury = y;
        f->passes = passes;
        return f;
    }
    // The fixed fields are chosen to read well when halved: blur 4, angle 0.5 and strength 1 show
    // up as 2, 0.25 and 0.5 half way to the neutral filter.
    DropShadowFilter *shadow(RGBA color, double distance, U8 inner = 0)
    {
        auto *f = reinterpret_cast<DropShadowFilter *>(keep(swf_NewFilter(FILTERTYPE_DROPSHADOW)));
        f->color = color;
        f->blurx = f->blury = 4;
        f->distance = distance;
        f->angle = 0.5;
        f->strength = 1;
        f->passes = 1;
        f->innershadow = inner;
        return f;
    }
    // The gradient is stored by pointer, not copied, so it must stay valid as long as the glow is
    // read.
    GradientGlowFilter *glow(Gradient *g)
    {
        auto *f = reinterpret_cast<GradientGlowFilter *>(keep(swf_NewFilter(FILTERTYPE_GRADIENTGLOW)));
        f->gradient = g;
        f->blurx = f->blury = 2;
        f->strength = 1;
        f->passes = 1;
        return f;
    }
    Gradient *gradient(std::initializer_list<std::pair<int, RGBA>> stops)
    {
        Gradient *g = copyGradient(nullptr, 16);
        for (auto [ratio, color] : stops) {
            // num is both the write position and the count. It goes up with the second store, so
            // that ratio and colour land in the same slot.
            g->ratios[g->num] = static_cast<U8>(ratio);
            g->rgba[g->num++] = color;
        }
        gradients.push_back(g);
        return g;
    }
    // The list borrows its pointers, and the same filter may stand in it several times. It must
    // not go to freeFilterList, since the fixture frees the filters.
    template <class... F> FilterList list(F *...f)
    {
        FilterList l = {};
        // The casts bring the different filter structs to one pointer type, which the braced list
        // needs.
        for (Filter *x : {reinterpret_cast<Filter *>(f)...})
            l.filter[l.num++] = x;
        return l;
    }
    // After a script error: the error hook has closed the movie.
    void reopen()
    {
        // Filters and gradients made before the error stay registered until TearDown, so lists
        // built from them can be used again with the new history.
        history_free(h);
        SetUp();
    }
    Filter *keep(Filter *f)
    {
        made.push_back(f);
        return f;
    }
    // The list at the frame, as a text: "blur 4,4/1 dropshadow ...".
    std::string at(U16 frame)
    {
        // Each call returns a list that belongs to the caller, so it is freed here once its text
        // is taken.
        FilterList *l = history_filterValue(h, frame);
        std::string s = describe(l);
        freeFilterList(l);
        return s;
    }
    static std::string describe(const FilterList *l)
    {
        // A missing list reads "none", while a list with no filters in it gives an empty text, so
        // the two can be told apart.
        if (!l)
            return "none";
        std::string s;
        char buf[200];
        for (int i = 0; i < l->num; i++) {
            const Filter *f = l->filter[i];
            if (i)
                s += " ";
            switch (f->type) {
            case FILTERTYPE_BLUR: {
                auto *b = reinterpret_cast<const BlurFilter *>(f);
                snprintf(buf, sizeof buf, "blur %g,%g/%d", b->blurx, b->blury, b->passes);
                break;
            }
            case FILTERTYPE_DROPSHADOW: {
                auto *d = reinterpret_cast<const DropShadowFilter *>(f);
                // Colours are printed red, green, blue, alpha, although the RGBA constants are
                // written alpha first: kRed, {255, 255, 0, 0}, reads ff0000ff.
                snprintf(buf, sizeof buf, "dropshadow %02x%02x%02x%02x %g,%g a%g d%g s%g/%d i%d", d->color.r,
                         d->color.g, d->color.b, d->color.a, d->blurx, d->blury, d->angle, d->distance,
                         static_cast<double>(d->strength), d->passes, d->innershadow);
                break;
            }
            case FILTERTYPE_GRADIENTGLOW: {
                auto *g = reinterpret_cast<const GradientGlowFilter *>(f);
                std::string stops;
                for (int k = 0; k < g->gradient->num; k++) {
                    char st[40];
                    snprintf(st, sizeof st, "%s%d:%02x%02x%02x%02x", k ? "," : "", g->gradient->ratios[k],
                             g->gradient->rgba[k].r, g->gradient->rgba[k].g, g->gradient->rgba[k].b,
                             g->gradient->rgba[k].a);
                    stops += st;
                }
                snprintf(buf, sizeof buf, "gradientglow %s %g", stops.c_str(), g->blurx);
                break;
            }
            default:
                // Kinds without a case, such as the bevel, show just their type number; tests of
                // their fields must read them another way.
                snprintf(buf, sizeof buf, "type%d", f->type);
            }
            s += buf;
        }
        return s;
    }

    testutil::TempDir dir;
    History *h = nullptr;
    // Each filter goes in once, through keep(). Copies returned by the code under test don't
    // belong here, as the tests free those themselves.
    std::vector<Filter *> made;
    std::vector<Gradient *> gradients;
};

// Alpha comes first in the initializer, then red, green and blue.
const RGBA kRed = {255, 255, 0, 0};
const RGBA kBlue = {255, 0, 0, 255};

// Half way, 4 to 8 gives 6, 4 to 12 gives 8, and the pass count moves from 1 to 3 through 2. Past
// the last key its list holds, and no further change is reported.
TEST_F(Filters, BlurGrowsBetweenKeys)
{
    FilterList from = list(blur(4, 4));
    FilterList to = list(blur(8, 12, 3));
    history_beginFilter(h, 0, nullptr, &from);
    history_rememberFilter(h, 10, STATE_CHANGE, &to, nullptr);
    EXPECT_EQ(at(0), "blur 4,4/1");
    EXPECT_EQ(at(5), "blur 6,8/2");
    EXPECT_EQ(at(10), "blur 8,12/3");
    EXPECT_EQ(at(30), "blur 8,12/3");
    EXPECT_TRUE(history_changeFilter(h, 3));
    EXPECT_FALSE(history_changeFilter(h, 11));
}

TEST_F(Filters, OneKindFadesOutWhileTheOtherFadesIn)
{
    // Different kinds can't be blended into each other, so one position yields two filters: the
    // blur goes to its neutral form as the shadow comes from its own.
    FilterList from = list(blur(4, 4));
    FilterList to = list(shadow(kRed, 10));
    history_beginFilter(h, 0, nullptr, &from);
    history_rememberFilter(h, 10, STATE_CHANGE, &to, nullptr);
    // The neutral drop shadow is transparent black with nothing set.
    EXPECT_EQ(at(5), "blur 2,2/1 dropshadow 7f00007f 2,2 a0.25 d5 s0.5/1 i0");
}

TEST_F(Filters, AppearingAndDisappearingFilters)
{
    // A null list is a valid key and stands for no filters. Between frames 10 and 20 the blur is
    // in both lists and stays at 4, while the shadow, with no partner, is half faded at 15.
    FilterList two = list(blur(4, 4), shadow(kRed, 10));
    FilterList one = list(blur(4, 4));
    history_beginFilter(h, 0, nullptr, nullptr);
    history_rememberFilter(h, 10, STATE_CHANGE, &two, nullptr);
    history_rememberFilter(h, 20, STATE_CHANGE, &one, nullptr);
    history_rememberFilter(h, 30, STATE_CHANGE, nullptr, nullptr);
    EXPECT_EQ(at(0), "none");
    EXPECT_EQ(at(5), "blur 2,2/1 dropshadow 7f00007f 2,2 a0.25 d5 s0.5/1 i0");
    EXPECT_EQ(at(15), "blur 4,4/1 dropshadow 7f00007f 2,2 a0.25 d5 s0.5/1 i0");
    EXPECT_EQ(at(25), "blur 2,2/1");
    EXPECT_EQ(at(30), "none");
}

TEST_F(Filters, FlagsFollowTheNearerKeyExceptTowardsNeutral)
{
    // Exactly half way, at frame 15, the earlier key's flag still counts; at 16 the later one
    // takes over. Next to a missing list the real filter's flag is used throughout, even at frame
    // 2, where the neutral side is nearer.
    FilterList inner = list(shadow(kRed, 10, 1));
    FilterList outer = list(shadow(kBlue, 10, 0));
    history_beginFilter(h, 0, nullptr, nullptr);
    history_rememberFilter(h, 10, STATE_CHANGE, &inner, nullptr);
    history_rememberFilter(h, 20, STATE_CHANGE, &outer, nullptr);
    history_rememberFilter(h, 30, STATE_CHANGE, &inner, nullptr);
    history_rememberFilter(h, 40, STATE_CHANGE, nullptr, nullptr);
    EXPECT_NE(at(2).find(" i1"), std::string::npos) << "fading in takes the flags of the filter: " << at(2);
    EXPECT_NE(at(15).find(" i1"), std::string::npos) << at(15);
    EXPECT_NE(at(16).find(" i0"), std::string::npos) << at(16);
    EXPECT_NE(at(26).find(" i1"), std::string::npos) << at(26);
    // Frame 38 is 0.8 of the way out, leaving 0.2 of each value: 255 becomes 51 (hex 33), blur 4
    // becomes 0.8 and distance 10 becomes 2.
    EXPECT_EQ(at(38), "dropshadow 33000033 0.8,0.8 a0.1 d2 s0.2/1 i1") << "fading out keeps its own flags";
}

TEST_F(Filters, JumpsAndSmoothChanges)
{
    FilterList small = list(blur(2, 2));
    FilterList big = list(blur(10, 10));
    history_beginFilter(h, 0, nullptr, &small);
    // A jump has no values in between, so frames 1 to 9 keep the small blur and report no change.
    // The smooth change then runs from 10 to 2 and passes 6 at frame 15.
    history_rememberFilter(h, 10, STATE_JUMP, &big, nullptr);
    history_rememberFilter(h, 20, STATE_SCHANGE, &small, nullptr);
    EXPECT_EQ(at(9), "blur 2,2/1") << "the old list until the jump";
    EXPECT_FALSE(history_changeFilter(h, 9));
    EXPECT_EQ(at(10), "blur 10,10/1");
    EXPECT_EQ(at(15), "blur 6,6/1") << "a smooth change goes to its list as a change does";
    EXPECT_EQ(at(20), "blur 2,2/1");
}

TEST_F(Filters, ListsTooFarApartForEightFilters)
{
    BlurFilter *b = blur(1, 1);
    DropShadowFilter *d = shadow(kRed, 1);
    // Five positions of differing kinds would need two filters each, ten in all, which is over the
    // limit of eight.
    FilterList blurs = list(b, b, b, b, b);
    FilterList shadows = list(d, d, d, d, d);
    FilterList fewer = list(d, d, d, b);
    history_beginFilter(h, 0, nullptr, &blurs);
    inprocess::Outcome o =
        inprocess::run([&] { history_rememberFilter(h, 10, STATE_CHANGE, &shadows, nullptr); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.err,
              error("filterlists +blur+blur+blur+blur+blur and "
                    "+dropshadow+dropshadow+dropshadow+dropshadow+dropshadow cannot be interpolated."));
    // 3 kinds that differ (6) + 1 that does not + 1 left over: 8.
    reopen();
    // In the result each differing pair gives the fading blur, then the growing shadow. The fourth
    // pair, blur with blur, stays at 1,1, and the fifth blur has no partner and fades to 0.5.
    history_beginFilter(h, 0, nullptr, &blurs);
    o = inprocess::run([&] { history_rememberFilter(h, 10, STATE_CHANGE, &fewer, nullptr); });
    EXPECT_FALSE(o.exited) << o.err;
    EXPECT_EQ(at(5),
              "blur 0.5,0.5/1 dropshadow 7f00007f 2,2 a0.25 d0.5 s0.5/1 i0 blur 0.5,0.5/1 "
              "dropshadow 7f00007f 2,2 a0.25 d0.5 s0.5/1 i0 blur 0.5,0.5/1 dropshadow 7f00007f 2,2 a0.25 "
              "d0.5 s0.5/1 i0 blur 1,1/1 blur 0.5,0.5/1");
}

TEST_F(Filters, GradientsGetStopsInTheirWidestGap)
{
    struct Grow {
        const char *what;
        Gradient *g;
        const char *want; // ratio:rrggbbaa after one more stop
    };
    // The new stop goes in the middle of the widest gap, counting the stretches from 0 to the
    // first stop and from the last to 255. For 100 and 200 the gaps are 100, 100 and 55, so it
    // lands at 50. For 0 and 50 the last gap is 205, giving 50 + 102 = 152. Outside the stops it
    // takes the nearest colour.
    const Grow cases[] = {
        {"between the two stops", gradient({{0, kRed}, {255, kBlue}}),
         "0:ff0000ff,127:7f007fff,255:0000ffff"},
        {"before the first, the earliest of equal gaps", gradient({{100, kRed}, {200, kBlue}}),
         "50:ff0000ff,100:ff0000ff,200:0000ffff"},
        {"after the last when strictly wider", gradient({{0, kRed}, {50, kBlue}}),
         "0:ff0000ff,50:0000ffff,152:0000ffff"},
        {"a gradient without stops, from a transparent one", gradient({}), "0:00000000"},
    };
    for (const Grow &c : cases) {
        Gradient *g = growGradient(c.g, c.g->num + 1);
        GradientGlowFilter *f = glow(g);
        FilterList l = list(f);
        EXPECT_EQ(describe(&l), std::string("gradientglow ") + c.want + " 2") << c.what;
        // The glow still points to this gradient, but TearDown frees just the glow's struct and
        // never follows the pointer.
        freeGradient(g);
    }

    // A two-stop glow changed into a three-stop one.
    FilterList two = list(glow(gradient({{0, kRed}, {255, kBlue}})));
    // The two-stop gradient first gets a stop at 127 with 7f007fff. Half way to the stop at 64
    // that gives ratio (127 + 64) / 2 = 95, red (7f + ff) / 2 = bf and blue 3f.
    FilterList three = list(glow(gradient({{0, kBlue}, {64, kRed}, {255, kRed}})));
    history_beginFilter(h, 0, nullptr, &two);
    history_rememberFilter(h, 10, STATE_CHANGE, &three, nullptr);
    EXPECT_EQ(at(5), "gradientglow 0:7f007fff,95:bf003fff,255:7f007fff 2");

    // A glow whose gradient has no stops changes like a transparent one.
    history_free(h);
    h = history_new();
    // Grown to two stops, the empty gradient has transparent ones at 0 and 127. Half way to red at
    // 0 and blue at 255 this gives ratios 0 and 191, with each colour and its alpha halved.
    FilterList none = list(glow(gradient({})));
    history_beginFilter(h, 0, nullptr, &none);
    inprocess::Outcome o =
        inprocess::run([&] { history_rememberFilter(h, 10, STATE_CHANGE, &two, nullptr); });
    EXPECT_FALSE(o.exited) << o.err;
    EXPECT_EQ(at(5), "gradientglow 0:7f00007f,191:00007f7f 2");
}

TEST_F(Filters, EveryFrameGetsItsOwnCopies)
{
    Gradient *g = gradient({{0, kRed}, {255, kBlue}});
    FilterList l = list(glow(g), blur(3, 3));
    history_beginFilter(h, 0, nullptr, &l);
    // The same frame is asked for twice to show that the copies are separate from each other as
    // well as from the key.
    FilterList *a = history_filterValue(h, 4);
    FilterList *b = history_filterValue(h, 4);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->num, 2);
    EXPECT_NE(a->filter[0], l.filter[0]);
    EXPECT_NE(a->filter[0], b->filter[0]);
    auto *ga = reinterpret_cast<GradientGlowFilter *>(a->filter[0]);
    EXPECT_NE(ga->gradient, g) << "the gradient is copied with its filter";
    EXPECT_NE(ga->gradient, reinterpret_cast<GradientGlowFilter *>(b->filter[0])->gradient);
    // Writing into one copy must not reach the history; the reading at frame 4 below would show 99
    // if the gradient were shared.
    ga->gradient->ratios[0] = 99;
    freeFilterList(a);
    freeFilterList(b);
    EXPECT_EQ(at(4), "gradientglow 0:ff0000ff,255:0000ffff 2 blur 3,3/1");
    // The key holds a copy too: the list it came from may go.
    g->ratios[1] = 7;
    EXPECT_EQ(at(4), "gradientglow 0:ff0000ff,255:0000ffff 2 blur 3,3/1");
}

TEST_F(Filters, OvershootingPassesStayInTheirBits)
{
    // Half way with speed 10, backOut overshoots the change by 1.125 times:
    // from 1 to 31 it gives 64.75, and backIn undershoots to 1 - 15.75 from
    // 1 to 15. The pass count shares the last byte of the record with the
    // flags (drop shadows five bits, bevels four) or fills it shifted
    // (blurs, five bits); no flag is set in these filters.
    Interpolation backIn = {26, 0, 10, 0, 0, 0, 0};
    Interpolation backOut = {27, 0, 10, 0, 0, 0, 0};
    // The distance follows the passes, but the check below looks just at the byte holding the pass
    // count.
    auto bevel = [&](int passes) {
        auto *f = reinterpret_cast<BevelFilter *>(keep(swf_NewFilter(FILTERTYPE_BEVEL)));
        f->passes = passes;
        f->distance = passes;
        return reinterpret_cast<Filter *>(f);
    };
    DropShadowFilter *deep = shadow(kRed, 3);
    deep->passes = 31;
    struct Passes {
        const char *what;
        const Filter *a, *b;
        Interpolation *inter;
        // Without a limit the overshoot would spill into neighbouring bits: a bevel going from 1
        // to 15 reaches 30.75, and 30 needs five bits where the count has four.
        U8 lastByte;
    };
    const Passes cases[] = {
        {"blur, over", reinterpret_cast<Filter *>(blur(1, 1, 1)), reinterpret_cast<Filter *>(blur(9, 9, 31)),
         &backOut, 31 << 3},
        {"drop shadow, over", reinterpret_cast<Filter *>(shadow(kRed, 1)), reinterpret_cast<Filter *>(deep),
         &backOut, 31},
        {"bevel, over", bevel(1), bevel(15), &backOut, 15},
        {"bevel, under", bevel(1), bevel(15), &backIn, 0},
    };
    for (const Passes &c : cases) {
        Filter *f = interpolateFilter(c.a, c.b, c.inter, 0.5f);
        ASSERT_NE(f, nullptr) << c.what;
        // The tag starts empty and receives this one filter, so its last byte is the filter's last
        // byte.
        Tag t = {};
        swf_SetFilter(&t, f);
        ASSERT_GT(t.len, 0u);
        EXPECT_EQ(t.data[t.len - 1], c.lastByte) << c.what;
        jal_free(t.data);
        // The interpolated filter is a new one owned by the test, and it isn't registered with
        // keep(), so it is freed here.
        freeFilter(f);
    }
}

TEST_F(Filters, MissingFilterList)
{
    // The error comes from the history having no filter list begun, not from the null list passed
    // in, which is a valid key elsewhere.
    inprocess::Outcome o =
        inprocess::run([&] { history_rememberFilter(h, 1, STATE_CHANGE, nullptr, nullptr); });
    EXPECT_EQ(o.err, error("Internal error: changing a filter not set for the instance."));
    // Each error closes the movie, so the next call needs a new one, again with no filter list
    // begun.
    reopen();
    o = inprocess::run([&] { history_changeFilter(h, 1); });
    EXPECT_EQ(o.err, error("no history found to predict changes for parameter filter.\n"));
    reopen();
    o = inprocess::run([&] { history_filterValue(h, 1); });
    EXPECT_EQ(o.err, error("no history found to get a value for parameter filter.\n"));
}

} // namespace
