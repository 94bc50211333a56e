// Key lists of instance parameters: values and changes between keys, smooth
// changes, arcs and fixed alignment, with the expected values worked out by
// hand from the definitions of each kind of key.
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "tessel/easing.h"
#include "tessel/history.h"
#include "tests/tessel/inprocess.h"

namespace
{

using inprocess::error;

const double PI = 3.14159265358979323846;

// A history with the lists of the named keys, all starting at frame 0.
class Keys : public testing::Test
{
  protected:
    void SetUp() override { h = history_new(); }
    void TearDown() override { history_free(h); }

    void begin(const char *key, float value, U16 frame = 0) { history_begin(h, key, frame, nullptr, value); }
    void change(const char *key, U16 frame, float value, Interpolation *inter = nullptr)
    {
        history_remember(h, key, frame, STATE_CHANGE, inter, value);
    }
    void smooth(const char *key, U16 frame, float value)
    {
        history_remember(h, key, frame, STATE_SCHANGE, nullptr, value);
    }
    void jump(const char *key, U16 frame, float value)
    {
        history_remember(h, key, frame, STATE_JUMP, nullptr, value);
    }
    float at(const char *key, float frame) { return state_value(history_list(h, key), frame); }
    // The spline of the key at the frame.
    TimelineState *keyAt(const char *key, U16 frame)
    {
        TimelineState *s = history_list(h, key);
        while (s && s->frame != frame)
            s = s->next;
        return s;
    }

    History *h = nullptr;
};

TEST_F(Keys, LinearChangeAndWhatComesAfter)
{
    begin("x", 0);
    change("x", 10, 100);
    EXPECT_EQ(at("x", 5), 50);
    EXPECT_EQ(at("x", 10), 100);
    EXPECT_EQ(at("x", 20), 100);
    for (U16 f = 1; f <= 10; f++)
        EXPECT_TRUE(history_change(h, f, "x")) << f;
    EXPECT_FALSE(history_change(h, 11, "x"));
    EXPECT_EQ(h->lastFrame, 10);
}

TEST_F(Keys, EasedChange)
{
    Interpolation quad = {2, 0, 0, 0, 0, 0, 0};
    begin("x", 0);
    change("x", 4, 100, &quad);
    EXPECT_EQ(at("x", 1), 6.25f);
    EXPECT_EQ(at("x", 2), 25);
}

TEST_F(Keys, JumpHoldsTheOldValueUntilItsFrame)
{
    begin("x", 0);
    jump("x", 10, 100);
    for (U16 f = 1; f < 10; f++) {
        EXPECT_EQ(at("x", f), 0) << f;
        EXPECT_FALSE(history_change(h, f, "x")) << f;
    }
    EXPECT_EQ(at("x", 10), 100);
    EXPECT_TRUE(history_change(h, 10, "x"));
    EXPECT_FALSE(history_change(h, 11, "x"));
}

TEST_F(Keys, TheLaterOfTwoKeysAtOneFrameWins)
{
    begin("x", 0);
    change("x", 10, 50);
    change("x", 10, 80);
    change("x", 20, 0);
    EXPECT_EQ(at("x", 10), 80);
    EXPECT_EQ(at("x", 15), 40) << "the next change starts from the later key";
}

TEST_F(Keys, SmoothChangesThroughAPeak)
{
    begin("x", 0);
    smooth("x", 10, 100);
    smooth("x", 20, 0);
    // Hermite cubics: into the peak from tangent 100 to 10 x (0 - 0) / 20,
    // out of it from that tangent to the provisional -100.
    TimelineState *up = keyAt("x", 10);
    TimelineState *down = keyAt("x", 20);
    EXPECT_FLOAT_EQ(up->a, -100);
    EXPECT_FLOAT_EQ(up->b, 100);
    EXPECT_FLOAT_EQ(up->c, 100);
    EXPECT_FLOAT_EQ(up->d, 0);
    EXPECT_FLOAT_EQ(down->a, 100);
    EXPECT_FLOAT_EQ(down->b, -200);
    EXPECT_FLOAT_EQ(down->c, 0);
    EXPECT_FLOAT_EQ(down->d, 100);
    EXPECT_FLOAT_EQ(at("x", 5), 62.5f);
    EXPECT_EQ(at("x", 10), 100);
    EXPECT_FLOAT_EQ(at("x", 15), 62.5f);
    EXPECT_EQ(at("x", 20), 0);
    EXPECT_NEAR(state_tangent(history_list(h, "x"), 10, TANGENT_CENTRAL), 0, 0.05) << "flat at the peak";
}

TEST_F(Keys, SmoothChangeAfterALinearOne)
{
    begin("x", 0);
    change("x", 10, 100);
    smooth("x", 20, 200);
    // Starts with the slope the line had (10 per frame, 100 per segment).
    TimelineState *s = keyAt("x", 20);
    EXPECT_NEAR(s->c, 100, 0.01);
    EXPECT_NEAR(s->a, 0, 0.01);
    EXPECT_NEAR(s->b, 0, 0.01);
    EXPECT_NEAR(at("x", 15), 150, 0.01);
}

TEST_F(Keys, SmoothChangeIsRefittedWhenASuccessorArrives)
{
    begin("x", 0);
    smooth("x", 10, 100);
    EXPECT_FLOAT_EQ(at("x", 5), 50) << "a line until something follows";
    change("x", 20, 100);
    // Now it must arrive with the slope of the flat line that follows.
    TimelineState *s = keyAt("x", 10);
    EXPECT_NEAR(s->a, -100, 0.01);
    EXPECT_NEAR(s->b, 100, 0.01);
    EXPECT_NEAR(s->c, 100, 0.01);
    EXPECT_NEAR(at("x", 5), 62.5, 0.01);
    jump("x", 30, 0);
    EXPECT_NEAR(at("x", 25), 100, 0.01) << "a jump after a line changes nothing before it";
}

TEST_F(Keys, SmoothChangeBetweenTwoSmoothOnes)
{
    begin("x", 0);
    smooth("x", 10, 100);
    smooth("x", 20, 100);
    smooth("x", 30, 0);
    // Catmull-Rom-like tangents: the first arrives at 10 x (100 - 0) / 20 =
    // 50, the middle leaves with that slope and arrives at
    // 10 x (0 - 100) / 20 = -50.
    TimelineState *first = keyAt("x", 10);
    TimelineState *middle = keyAt("x", 20);
    EXPECT_NEAR(3 * first->a + 2 * first->b + first->c, 50, 0.01);
    EXPECT_NEAR(middle->c, 50, 0.01);
    EXPECT_NEAR(middle->a + middle->b + middle->c + middle->d, 100, 0.01);
    EXPECT_NEAR(3 * middle->a + 2 * middle->b + middle->c, -50, 0.01);
}

TEST_F(Keys, InsertedKeysGoBehindTheirFrame)
{
    begin("r", 30);
    change("r", 10, 90);
    TimelineState *list = history_list(h, "r");
    TimelineState *zero = state_new();
    zero->frame = 10;
    zero->function = STATE_JUMP;
    EXPECT_EQ(state_insert(list, zero), list);
    EXPECT_EQ(at("r", 10), 0) << "the inserted key is the one in effect at its frame";
    TimelineState *early = state_new();
    early->frame = 0;
    early->function = STATE_JUMP;
    early->value = 5;
    state_insert(list, early);
    EXPECT_EQ(at("r", 0), 5);
    EXPECT_EQ(state_at(list, 10), zero);
    EXPECT_EQ(state_at(list, 9.5f), early);
}

TEST_F(Keys, MissingLists)
{
    struct Missing {
        const char *what;
        void (*call)(History *);
        const char *message;
    };
    const Missing cases[] = {
        {"change", [](History *h) { history_remember(h, "z", 3, STATE_CHANGE, nullptr, 1); },
         "Internal error: changing parameter z, which is unknown for the instance."},
        {"predict", [](History *h) { history_change(h, 3, "z"); },
         "no history found to predict changes for parameter z.\n"},
        {"value", [](History *h) { history_value(h, 3, "z"); },
         "no history found to get a value for parameter z.\n"},
        {"rotation", [](History *h) { history_rotateValue(h, 3); },
         "no history found to get a value for parameter rotate.\n"},
        {"sweep", [](History *h) { history_rememberSweep(h, 3, 1, 1, nullptr, 1, 1, 1); },
         "Internal error: changing parameter x in sweep, which is unknown for the instance."},
    };
    for (const Missing &c : cases) {
        inprocess::Outcome o = inprocess::run([&] { c.call(h); });
        EXPECT_TRUE(o.exited) << c.what;
        EXPECT_EQ(o.err, error(c.message)) << c.what;
    }
    begin("x", 0);
    inprocess::Outcome o = inprocess::run([&] { history_rememberSweep(h, 3, 1, 1, nullptr, 1, 1, 1); });
    EXPECT_EQ(o.err,
              error("Internal error: changing parameter y in sweep, which is unknown for the instance."));
}

TEST(Angles, DirectionsAndTurns)
{
    EXPECT_EQ(getAngle(0, 0), 0);
    EXPECT_DOUBLE_EQ(getAngle(1, 0), 2 * PI) << "the positive x axis counts as a full turn";
    EXPECT_DOUBLE_EQ(getAngle(0, 1), PI / 2);
    EXPECT_DOUBLE_EQ(getAngle(-1, 0), PI);
    EXPECT_DOUBLE_EQ(getAngle(0, -1), 1.5 * PI);
    EXPECT_DOUBLE_EQ(getAngle(1, 1), PI / 4);
    EXPECT_DOUBLE_EQ(getDeltaAngle(1, 1, 2), 1);
    EXPECT_DOUBLE_EQ(getDeltaAngle(1, 2, 1), 2 * PI - 1);
    EXPECT_DOUBLE_EQ(getDeltaAngle(0, 2, 1), -1);
    EXPECT_DOUBLE_EQ(getDeltaAngle(0, 1, 2), 1 - 2 * PI);
}

class Sweeps : public Keys
{
  protected:
    void SetUp() override
    {
        Keys::SetUp();
        begin("x", 0);
        begin("y", 0);
    }
    void expectPoint(float frame, double x, double y)
    {
        EXPECT_NEAR(at("x", frame), x, 0.01) << "frame " << frame;
        EXPECT_NEAR(at("y", frame), y, 0.01) << "frame " << frame;
    }
};

TEST_F(Sweeps, HalfCircleAroundTheMidpoint)
{
    history_rememberSweep(h, 10, 1, 1, nullptr, 200, 0, 100);
    TimelineState *s = keyAt("x", 10);
    EXPECT_FLOAT_EQ(s->cx, 100);
    EXPECT_FLOAT_EQ(s->cy, 0);
    EXPECT_FLOAT_EQ(s->r, 100);
    EXPECT_FLOAT_EQ(s->angle, PI);
    EXPECT_FLOAT_EQ(s->delta, PI);
    EXPECT_EQ(s->cosine, 1);
    EXPECT_EQ(keyAt("y", 10)->cosine, 0);
    // Clockwise on a screen whose y axis points down: over the top.
    expectPoint(5, 100, -100);
    expectPoint(10, 200, 0);
    EXPECT_EQ(h->lastFrame, 10);
}

struct Arc {
    const char *what;
    int direction, shortArc;
    float tx, ty, r;
    double cx, cy;     // the centre taken
    double midx, midy; // the point half way
};

TEST_F(Sweeps, CentresAndArcs)
{
    // From (0,0): the circles of radius r through both points; which one the
    // direction and the arc length select.
    const Arc cases[] = {
        {"clockwise short quarter", 1, 1, 100, 100, 100, 0, 100, 70.7107, 29.2893},
        {"counterclockwise short quarter", 0, 1, 100, 100, 100, 100, 0, 29.2893, 70.7107},
        {"counterclockwise long", 0, 0, 100, 100, 100, 0, 100, -70.7107, 170.7107},
        {"clockwise long", 1, 0, 100, 100, 100, 100, 0, 170.7107, -70.7107},
        {"vertical chord", 0, 1, 0, 100, 50, 0, 50, -50, 50},
        {"vertical chord, wider circle", 1, 1, 0, 160, 100, -60, 80, 40, 80},
        {"horizontal chord, wider circle", 1, 1, 160, 0, 100, 80, 60, 80, -40},
    };
    for (const Arc &c : cases) {
        TearDown(); // a fresh history for each
        SetUp();
        history_rememberSweep(h, 10, c.direction, c.shortArc, nullptr, c.tx, c.ty, c.r);
        TimelineState *s = keyAt("x", 10);
        EXPECT_NEAR(s->cx, c.cx, 0.01) << c.what;
        EXPECT_NEAR(s->cy, c.cy, 0.01) << c.what;
        EXPECT_NEAR(at("x", 5), c.midx, 0.01) << c.what;
        EXPECT_NEAR(at("y", 5), c.midy, 0.01) << c.what;
        EXPECT_NEAR(at("x", 10), c.tx, 0.01) << c.what;
    }
}

TEST_F(Sweeps, ImpossibleArcs)
{
    inprocess::Outcome o = inprocess::run([&] { history_rememberSweep(h, 10, 1, 1, nullptr, 200, 0, 50); });
    EXPECT_EQ(o.err, error("sweep not possible: radius is to small"));
    o = inprocess::run([&] { history_rememberSweep(h, 10, 1, 1, nullptr, 0, 0, 50); });
    EXPECT_EQ(o.err, error("sweep not possible: startpoint and endpoint must not be equal"));
}

TEST_F(Sweeps, StartsWhereBothListsEnd)
{
    change("x", 5, 100);
    history_rememberSweep(h, 10, 1, 1, nullptr, 300, 0, 100);
    // y gets a key at 5 so that the arc starts there from (100, 0).
    TimelineState *pad = keyAt("y", 5);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->function, STATE_JUMP);
    expectPoint(7.5f, 200, -100);
    expectPoint(5, 100, 0);
}

// Fixed alignment: the instance turns with its direction of motion.
class Alignment : public Keys
{
  protected:
    void place(float rotate)
    {
        for (const char *key : {"x", "y", "flags"})
            begin(key, 0);
        begin("rotate", rotate);
    }
    void toggle(U16 frame, bool on) { jump("flags", frame, on ? 1 : 0); }
};

TEST_F(Alignment, OnAtTheFirstFrameKeepsTheRotationUntilTheMotionTurns)
{
    place(30);
    toggle(0, true);
    change("y", 10, 200); // down for ten frames
    change("x", 10, 0);
    change("x", 20, 200); // then right
    history_processFlags(h);
    for (U16 f : {0, 1, 5, 10})
        EXPECT_NEAR(history_rotateValue(h, f), 30, 1e-3) << "frame " << f;
    // Moving right: the direction term goes from 90 to 360 degrees.
    EXPECT_NEAR(history_rotateValue(h, 15), 300, 1e-3);
    EXPECT_NEAR(history_rotateValue(h, 25), 300, 1e-3) << "standing still keeps the last direction";
}

TEST_F(Alignment, OnLaterTurnsFromThatFrameOn)
{
    place(30);
    change("x", 15, 300); // right
    change("y", 15, 0);
    change("y", 20, 100); // then down
    toggle(10, true);
    toggle(12, true); // stays on
    toggle(20, false);
    history_processFlags(h);
    for (U16 f : {5, 9})
        EXPECT_NEAR(history_rotateValue(h, f), 30, 1e-3) << "before the switch, frame " << f;
    // Aligned to the motion to the right it had when switched on, from the
    // switch's own frame on.
    for (U16 f : {10, 12, 15})
        EXPECT_NEAR(history_rotateValue(h, f), 30, 1e-3) << "aligned, frame " << f;
    EXPECT_NEAR(history_rotateValue(h, 17), 30 + 90 - 360, 1e-3) << "turned down";
    // Off: the plain rotation again, from the base rotation on.
    EXPECT_NEAR(history_rotateValue(h, 20), 30, 1e-3);
    EXPECT_NEAR(history_rotateValue(h, 25), 30, 1e-3);
}

TEST_F(Alignment, StandingStillKeepsTheRotationUntilTheFirstMotion)
{
    // On at the placement, standing until frame 4, then down: the direction
    // kept is the motion down, and no frame before it turns the box away.
    place(15);
    toggle(0, true);
    change("y", 4, 0);
    change("y", 8, 80);
    history_processFlags(h);
    for (U16 f : {0, 1, 3, 4, 6, 8, 9})
        EXPECT_NEAR(history_rotateValue(h, f), 15, 1e-3) << "frame " << f;
}

TEST_F(Alignment, OnWhileStandingAfterAnEarlierMotion)
{
    // Right until frame 2, standing, switched on at frame 4, down from
    // there: the motion right before the switch is not what it keeps to.
    place(15);
    change("x", 2, 20);
    change("x", 4, 20);
    change("y", 4, 0);
    toggle(4, true);
    change("y", 8, 80);
    history_processFlags(h);
    for (U16 f : {4, 5, 8})
        EXPECT_NEAR(history_rotateValue(h, f), 15, 1e-3) << "frame " << f;
}

TEST_F(Alignment, SwitchedOnTooLateToFindADirectionTurnsToTheMotion)
{
    // Switched on at frame 9 of a motion down that ends at frame 10: the
    // search for the direction to keep starts where the last key frame is
    // already reached, so nothing is kept and the box turns to the motion.
    place(30);
    toggle(9, true);
    change("y", 10, 100);
    history_processFlags(h);
    EXPECT_NEAR(history_rotateValue(h, 8), 30, 1e-3) << "not yet aligned";
    for (U16 f : {9, 10})
        EXPECT_NEAR(history_rotateValue(h, f), 90 + 30, 1e-3) << "down, frame " << f;
}

TEST_F(Alignment, AReplayReadsAsEveryFrameOnItsOwn)
{
    // Motion with stops and turns, alignment switched on and off; a replay
    // reads frame after frame with what it found before, which must give
    // what each frame gives when asked alone.
    place(10);
    const int moves[][3] = {{3, 100, 0},    {8, 100, 0}, {9, 100, 300},
                            {20, 100, 300}, {24, 0, 0},  {40, 50, 80}};
    for (auto [frame, x, y] : moves) {
        change("x", static_cast<U16>(frame), static_cast<float>(x));
        change("y", static_cast<U16>(frame), static_cast<float>(y));
    }
    for (auto [frame, on] : {std::pair{2, true}, {5, true}, {10, false}, {12, true}, {30, false}, {33, true}})
        toggle(static_cast<U16>(frame), on);
    change("rotate", 36, 90);
    history_processFlags(h);
    RotationReader reader(history_list(h, "x"), history_list(h, "y"), history_list(h, "flags"));
    for (U16 f = 1; f <= 45; f++)
        EXPECT_FLOAT_EQ(reader.rotation(history_list(h, "rotate"), 0, f), history_rotateValue(h, f))
            << "frame " << f;
}

TEST_F(Keys, ReadersFromAnyKeyBeforeTheFrame)
{
    begin("x", 0);
    for (U16 f = 2; f <= 40; f += 2)
        (f % 4 ? change("x", f, f * 10.0f) : smooth("x", f, f * 5.0f));
    jump("x", 40, 7);
    StateReader reader(history_list(h, "x"));
    for (float f : {0.5f, 1.0f, 3.0f, 3.0f, 3.5f, 17.9f, 18.0f, 2.0f, 39.9f, 40.0f, 41.0f, 6.0f})
        EXPECT_EQ(reader.value(f), at("x", f)) << "frame " << f;
    EXPECT_EQ(state_last(history_list(h, "x"))->value, 7);
}

TEST_F(Alignment, OffWithoutMovementIsThePlainRotation)
{
    place(12);
    history_processFlags(h);
    EXPECT_EQ(history_rotateValue(h, 5), 12);
}

} // namespace
