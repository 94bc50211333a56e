// Version-4 dialect: every value pushed as text in a Push of its own,
// properties by number through target paths.
#include "tests/action/actionbytes.h"

#include <gtest/gtest.h>

using namespace ab;

namespace
{

// One row of a table below, which googletest runs as a test of its own. The name becomes part of
// the test's name, so it must be unique within its table and a valid test name without spaces or
// punctuation. The rows fill the fields by position.
struct Case {
    const char *name;
    const char *source;
    Bytes expected;
};

// Builds a whole Push record around one string, so two values in a row give two records. A text of
// n characters takes n + 5 bytes: a 3-byte header, the type byte, the text and its closing zero.
// The branch distances below count on this; P("x") is 6 bytes.
Bytes P(const std::string &text)
{
    return push({S(text)});
}
// Pushes the name and lets GetVariable replace it. With a one-letter name this is 6 + 1 = 7 bytes,
// the distance that jump(7) covers in the Conditional row.
Bytes V(const std::string &name) // a variable's value
{
    return cat({P(name), op(GetVariable)});
}
// The closing 1 is the skip count: if the frame is not loaded, the player skips that many actions.
// The one action behind this record is therefore conditional, and the control rows put a Jump
// there.
Bytes waitForFrame(int frame)
{
    // The frame number goes out low byte first: 300 is 0x012C and gives 2C 01. Bits above the 16th
    // would be lost here, so a row must stay within 65535.
    return rec(0x8A, {static_cast<uint8_t>(frame & 0xff), static_cast<uint8_t>(frame >> 8), 1});
}
// SetProperty gets its property number as a float, while GetProperty gets it as text. The argument
// is the upper half of the single-precision value: alpha is property 6, and 6.0 is 0x40C00000,
// hence 0x40C0 beside P("6") in the read.
Bytes setProperty(uint16_t high)
{
    return push({F(high)});
}
// The name is part of the record and does not pass through the stack, so this form suits a literal
// target. A target known only at run time is pushed and taken by SetTarget2.
Bytes setTarget(const std::string &t)
{
    return rec(0x8B, strings({t}));
}

// Holds no state; it lets the three tables of this file share one test body.
class Swf4Bytes : public testing::TestWithParam<Case>
{
};

TEST_P(Swf4Bytes, Compiles)
{
    const Case &c = GetParam();
    expectBytes(c.source, 4, c.expected);
}

// Operands go out left to right, except that > and <= push the right one first, because Less is
// the one ordering action used for all four comparisons: a <= b becomes "not b < a". An assignment
// used as a value duplicates the target's name before the store and reads the variable back
// afterwards. In the Conditional row the false branch comes first: iff(12) skips V("b") and the
// Jump (7 + 5), and jump(7) then skips V("a").
const Case statements[] = {
    {"SumOfNumbers", "x = 1 + 2;", cat({P("x"), P("1"), P("2"), op(Add), op(SetVariable)})},
    {"NumbersKeepTheirText", "x = 017; y = 2.; z = TRUE; w = false;",
     cat({P("x"), P("017"), op(SetVariable), P("y"), P("2."), op(SetVariable), P("z"), P("1"),
          op(SetVariable), P("w"), P("0"), op(SetVariable)})},
    {"NegativeNumberIsPrefixMinus", "x = -1;", cat({P("x"), P("1"), P("-1"), op(Multiply), op(SetVariable)})},
    {"AndEvaluatesBothSides", "x = a && b || c;",
     cat({P("x"), V("a"), V("b"), op(And), V("c"), op(Or), op(SetVariable)})},
    {"Arithmetic", "x = a * b / c - d;",
     cat({P("x"), V("a"), V("b"), op(Multiply), V("c"), op(Divide), V("d"), op(Subtract), op(SetVariable)})},
    {"AmpersandConcatenates", "x = \"a\" & \"b\";",
     cat({P("x"), P("a"), P("b"), op(StringAdd), op(SetVariable)})},
    {"Comparisons", "x = a < b; x = a > b; x = a <= b; x = a >= b;",
     cat({P("x"), V("a"),   V("b"),   op(Less),        op(SetVariable), P("x"),
          V("b"), V("a"),   op(Less), op(SetVariable), P("x"),          V("b"),
          V("a"), op(Less), op(Not),  op(SetVariable), P("x"),          V("a"),
          V("b"), op(Less), op(Not),  op(SetVariable)})},
    {"Equalities", "x = a == b; x = a != b; x = a === b; x = a !== b; x = a <=> b;",
     cat({P("x"), V("a"),           V("b"),           op(Equals),      op(SetVariable), P("x"),
          V("a"), V("b"),           op(Equals),       op(Not),         op(SetVariable), P("x"),
          V("a"), V("b"),           op(StringEquals), op(SetVariable), P("x"),          V("a"),
          V("b"), op(StringEquals), op(Not),          op(SetVariable), P("x"),          V("a"),
          V("b"), op(StringLess),   op(SetVariable)})},
    {"Conditional", "x = c ? a : b;",
     cat({P("x"), V("c"), iff(12), V("b"), jump(7), V("a"), op(SetVariable)})},
    {"NotAndGroups", "x = !(a + b) * c;",
     cat({P("x"), V("a"), V("b"), op(Add), op(Not), V("c"), op(Multiply), op(SetVariable)})},
    {"AssignmentAsValueStoresAndKeeps", "x = y = 3;",
     cat({P("x"), P("y"), op(PushDuplicate), P("3"), op(SetVariable), op(GetVariable), op(SetVariable)})},
    {"LvalueForms", "\"v\" = 1; (n) = 2;",
     cat({P("v"), P("1"), op(SetVariable), V("n"), P("2"), op(SetVariable)})},
    {"CompoundAssignment", "x *= 2; x /= 2; x += 2; x -= 2;",
     [] {
         Bytes b;
         // The four operators share one shape, in the order of the source text. The name is pushed
         // twice, once as the target of SetVariable and once for GetVariable to consume.
         for (uint8_t code : {Multiply, Divide, Add, Subtract})
             b = cat({b, P("x"), P("x"), op(GetVariable), P("2"), op(code), op(SetVariable)});
         return b;
     }()},
    {"IncrementStatements", "x++; --x;",
     cat({P("x"), P("x"), op(GetVariable), P("1"), op(Add), op(SetVariable), P("x"), P("x"), op(GetVariable),
          P("1"), op(Subtract), op(SetVariable)})},
    {"IncrementAsValue", "y = ++x;",
     cat({P("y"), P("x"), op(PushDuplicate), op(PushDuplicate), op(GetVariable), P("1"), op(Add),
          op(SetVariable), op(GetVariable), op(SetVariable)})},
    {"VariablesOnTargets", "x = /a/b:c; x = clip:v; x = _root/a:v; x = /:v;",
     cat({P("x"), V("/a/b:c"), op(SetVariable), P("x"), V("clip:v"), op(SetVariable), P("x"), V("_root/a:v"),
          op(SetVariable), P("x"), V("/:v"), op(SetVariable)})},
    {"TargetsAreText", "x = /a; x = ../b; x = this;",
     cat({P("x"), P("/a"), op(SetVariable), P("x"), P("../b"), op(SetVariable), P("x"), P(""),
          op(SetVariable)})},
    {"PathThenDivision", "x = a/b / 2;", cat({P("x"), P("a/b"), P("2"), op(Divide), op(SetVariable)})},
    {"PropertyRead", "x = /clip.alpha;", cat({P("x"), P("/clip"), P("6"), op(GetProperty), op(SetVariable)})},
    {"PropertyNamesAnyCase", "x = this.ROTATION;",
     cat({P("x"), P(""), P("10"), op(GetProperty), op(SetVariable)})},
    {"PropertySet", "/clip.alpha = 50;", cat({P("/clip"), setProperty(0x40C0), P("50"), op(SetProperty)})},
    {"PropertyCompound", "/clip.x += 5;",
     cat({P("/clip"), setProperty(0), P("/clip"), P("0"), op(GetProperty), P("5"), op(Add),
          op(SetProperty)})},
    {"PropertyIncrementStatement", "--/clip.xscale;",
     cat({P("/clip"), setProperty(0x4000), P("/clip"), P("2"), op(GetProperty), P("1"), op(Subtract),
          op(SetProperty)})},
    {"PropertyIncrementAsValue", "x = ++/clip.y;",
     cat({P("x"), P("/clip"), P("1"), P("/clip"), setProperty(0x3F80), P("/clip"), P("1"), op(GetProperty),
          P("1"), op(Add), op(SetProperty), op(GetProperty), op(SetVariable)})},
    {"EmptyStatementFirst", "; trace(1);", cat({P("1"), op(Trace)})},
};
// Property rows differ from variable rows in what waits on the stack: the clip and the float
// number lie below the new value until SetProperty takes all three. In ++/clip.y as a value, a
// further clip and number are pushed first, so that GetProperty can read the result back after the
// store.
INSTANTIATE_TEST_SUITE_P(Statements, Swf4Bytes, testing::ValuesIn(statements), CaseName());

// Branch distances count from the end of the branch record. In the While row the test takes 7 + 1
// + 5 = 13 bytes, and the body with its closing Jump 21 + 5 = 26; so If skips 26 and the Jump goes
// back 39. A for loop has its update behind the body here, so continue jumps forward to it.
const Case control[] = {
    {"IfElse", "if (a) play(); else stop();", cat({V("a"), iff(6), op(Stop), jump(1), op(Play)})},
    {"If", "if (a) play();", cat({V("a"), op(Not), iff(1), op(Play)})},
    {"FrameLoaded", "if (frameLoaded(10)) play();", cat({waitForFrame(10), jump(5), jump(1), op(Play)})},
    {"FrameLoadedElse", "if (frameLoaded(10)) play(); else stop();",
     cat({waitForFrame(10), jump(6), op(Stop), jump(1), op(Play)})},
    {"FrameNotLoaded", "if (!frameLoaded(300)) play();", cat({waitForFrame(300), jump(1), op(Play)})},
    {"FrameLoadedExpression", "if (frameLoaded(f)) play();",
     cat({V("f"), rec(0x8D, {1}), jump(5), jump(1), op(Play)})},
    {"FrameLoadedExpressionElse", "if (frameLoaded(f)) play(); else stop();",
     cat({V("f"), rec(0x8D, {1}), jump(6), op(Stop), jump(1), op(Play)})},
    {"FrameNotLoadedExpression", "if (!frameLoaded(f)) play();",
     cat({V("f"), rec(0x8D, {1}), jump(1), op(Play)})},
    {"WaitLoopResolvesItsBreaks", "while (!frameLoaded(5)) { break; }",
     cat({waitForFrame(5), jump(10), jump(5), jump(-21)})},
    {"While", "while (x) x--;",
     cat({V("x"), op(Not), iff(26), P("x"), P("x"), op(GetVariable), P("1"), op(Subtract), op(SetVariable),
          jump(-39)})},
    {"DoWhileContinueTestsCondition", "do { continue; } while (x < 3);",
     cat({jump(0), V("x"), P("3"), op(Less), iff(-24)})},
    {"ForContinueRunsUpdate", "for (i = 0; i < 3; i++) { continue; }",
     cat({P("i"), P("0"), op(SetVariable), V("i"), P("3"), op(Less), op(Not), iff(31), jump(0), P("i"),
          P("i"), op(GetVariable), P("1"), op(Add), op(SetVariable), jump(-51)})},
    {"ForBreakLeaves", "for (;;) break;", cat({jump(5), jump(-10)})},
    {"TellTarget", "tellTarget(\"/a\") { play(); } tellTarget(t) stop();",
     cat({setTarget("/a"), op(Play), setTarget(""), V("t"), op(SetTarget2), op(Stop), setTarget("")})},
};
// FrameLoaded shows the skip count at work. With the frame loaded, jump(5) runs and passes over
// jump(1) into Play. Without it, jump(5) is skipped and jump(1) passes over Play. The negated form
// needs just the one Jump.
INSTANTIATE_TEST_SUITE_P(Control, Swf4Bytes, testing::ValuesIn(control), CaseName());

// The getUrl2 argument combines the send method (1 for get, 2 for post, 0 for neither) with 0x40
// for loadMovie or 0x80 for loadVariables, so a posted loadVariables gives 0x82. The startDrag
// arguments are reordered: the rectangle, if there is one, goes first, then a flag that tells
// whether it is there, the lock value and the target on top.
const Case builtins[] = {
    {"GetUrlMethods",
     "getURL(\"u\", \"t\"); getURL(\"u\", \"t\", POST); getURL(\"u\", \"t\", get);"
     " getURL(\"u\", \"t\", nosend);",
     cat({P("u"), P("t"), getUrl2(0), P("u"), P("t"), getUrl2(2), P("u"), P("t"), getUrl2(1), P("u"), P("t"),
          getUrl2(0)})},
    {"LoadForms",
     "loadMovie(\"u\", \"t\"); loadMovie(\"u\", \"t\", get); loadVariables(\"u\", \"t\");"
     " loadVariables(\"u\", \"t\", post);",
     cat({P("u"), P("t"), getUrl2(0x40), P("u"), P("t"), getUrl2(0x41), P("u"), P("t"), getUrl2(0x80), P("u"),
          P("t"), getUrl2(0x82)})},
    {"GetUrl1", "getURL1(\"u\", \"t\");", rec(0x83, strings({"u", "t"}))},
    {"StartDrag", "startDrag(\"/a\", 1);", cat({P("0"), P("1"), P("/a"), op(StartDrag)})},
    {"StartDragConstrainedLeftTopRightBottom", "startDrag(\"/a\", 1, 2, 3, 4, 5);",
     cat({P("2"), P("3"), P("4"), P("5"), P("1"), P("1"), P("/a"), op(StartDrag)})},
    {"StopDrag", "stopDrag();", op(EndDrag)},
    {"DuplicateClip", "duplicateClip(\"/a\", \"b\", 1);",
     cat({P("/a"), P("b"), P("1"), push({F(0x4680)}), op(Add), op(CloneSprite)})},
    {"RemoveClipAndTrace", "removeClip(\"/a\"); trace(\"t\");",
     cat({P("/a"), op(RemoveSprite), P("t"), op(Trace)})},
    {"Frames", "gotoFrame(5); gotoFrame(\"l\"); gotoFrame(f); gotoAndPlay(f);",
     cat({rec(0x81, {5, 0}), rec(0x8C, strings({"l"})), V("f"), rec(0x9F, {0}), V("f"), rec(0x9F, {1})})},
    {"CallFramePushesTheName", "callFrame(f); callFrame(/a:f); callFrame(\"l\");",
     cat({P("f"), rec(0x9E, {}), P("/a:f"), rec(0x9E, {}), P("l"), rec(0x9E, {})})},
    {"Timeline", "nextFrame(); prevFrame(); play(); stop(); toggleQuality(); stopSounds();",
     cat({op(NextFrame), op(PrevFrame), op(Play), op(Stop), op(ToggleQuality), op(StopSounds)})},
    {"Targets", "setTarget(\"a\"); setTarget(t);", cat({setTarget("a"), V("t"), op(SetTarget2)})},
    {"Functions", "x = valueOf(\"v\") + time() + random(5) + length(\"s\");",
     cat({P("x"), P("v"), op(GetVariable), op(GetTime), op(Add), P("5"), op(RandomNumber), op(Add), P("s"),
          op(StringLength), op(Add), op(SetVariable)})},
    {"MoreFunctions", "x = int(1) & ord(\"a\") & chr(65) & concat(\"a\", \"b\") & substr(\"abc\", 1, 2);",
     cat({P("x"), P("1"), op(ToInteger), P("a"), op(CharToAscii), op(StringAdd), P("65"), op(AsciiToChar),
          op(StringAdd), P("a"), P("b"), op(StringAdd), op(StringAdd), P("abc"), P("1"), P("2"),
          op(StringExtract), op(StringAdd), op(SetVariable)})},
    {"GetPropertyFunction", "x = getProperty(\"/a\", \"visible\");",
     cat({P("x"), P("/a"), P("7"), op(GetProperty), op(SetVariable)})},
};
// The argument's form picks the record: gotoFrame takes 0x81 for a number, 0x8C for a string and
// 0x9F for an expression, whose last byte is 1 when playback goes on. A bare name in callFrame is
// pushed as text and not read as a variable.
INSTANTIATE_TEST_SUITE_P(Builtins, Swf4Bytes, testing::ValuesIn(builtins), CaseName());

TEST(Swf4, EmptyAndCommentOnlyProgramsCompileToNothing)
{
    // A lone semicolon belongs here too: an empty statement yields no bytes.
    for (const char *source : {"", "// nothing", "/* nothing */\n", ";"}) {
        Result r = compile(source, 4);
        EXPECT_TRUE(r.ok) << source << r.errors;
        EXPECT_TRUE(r.bytes.empty()) << source;
    }
}

// The message is searched for within the error text, so it may be just a part of what the compiler
// reports.
struct ErrorCase {
    const char *source;
    const char *message;
};

// Each failure must clear ok, leave no bytes behind and name its cause. The two frame rows exceed
// 65535, the largest number a 16-bit field can hold.
TEST(Swf4, Errors)
{
    const ErrorCase cases[] = {
        {"x = /clip.foo;", "No such property: foo\n"},
        {"/clip.width = 1;", "No such property: width\n"},
        {"break;", "Reason: 'break outside loop'"},
        {"continue;", "Reason: 'continue outside loop'"},
        {"x = 1.5e3;", "Reason: 'syntax error'"},
        {"gotoFrame(70000);", "frame number 70000 does not fit in 16 bits"},
        {"if (frameLoaded(99999)) play();", "frame number 99999 does not fit in 16 bits"},
        {"x = ", "Unexpected EOF found while looking for input."},
        {"function f() {}", "Reason: 'syntax error'"},
    };
    // The checks are EXPECTs, so one failing row does not keep the later ones from running.
    for (const auto &c : cases) {
        Result r = compile(c.source, 4);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.source << "\n" << r.errors;
    }
}

// These characters are written to errors although compilation succeeds, so errors can hold text
// while ok is true.
TEST(Swf4, UnrecognizedCharactersAreReportedAndSkipped)
{
    Result r = compile("x = 1; | % ^ ~", 4);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.errors, "Unrecognized character: |\nUnrecognized character: %\nUnrecognized character: ^\n"
                        "Unrecognized character: ~\n");
    // The bytes equal those of the first statement alone: the skipped characters leave no trace in
    // the output.
    EXPECT_EQ(hex(r.bytes), hex(cat({P("x"), P("1"), op(SetVariable)})));
}

TEST(Swf4, UnterminatedStringWarnsAndIsEmpty)
{
    Result r = compile("x = 1;\ny = \"abc\n;", 4);
    // The ASSERT stops the test here if compilation failed, as the bytes and warnings would then
    // mean little.
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(hex(r.bytes), hex(cat({P("x"), P("1"), op(SetVariable), P("y"), P(""), op(SetVariable)})));
    // The whole text is compared, with its line breaks and the caret's column: seven spaces put
    // the caret under the c of the second source line.
    EXPECT_EQ(r.warnings, "\nx = 1;\ny = \"abc\n       ^\nLine 0002:  Reason: 'Unterminated string!' \n");
}

} // namespace
