// The code buffer underneath both grammars: push merging, placeholder jumps,
// the context stack and the property tables.
#include "action/compile.h"
#include "tests/action/actionbytes.h"

#include <gtest/gtest.h>

using namespace ab;

namespace
{

// Copies the bytes out, so the result does not change when the buffer is written to again.
Bytes bytesOf(const ActionBuffer *b)
{
    return Bytes(b->buffer, b->buffer + bufferLength(b));
}

class Buffer : public testing::Test
{
  protected:
    // These tests call the buffer functions directly, without compile(), so the hooks must be set
    // here. The reset gives each test an empty constant pool and context stack, which the expected
    // indexes and depths depend on.
    void SetUp() override
    {
        compilerReset();
        SWF_error = captureError;
        SWF_warn = captureWarning;
        errors().clear();
    }
    void TearDown() override { compilerReset(); }
};

TEST_F(Buffer, ValuesJoinOnePushAboveVersion4)
{
    SWF_versionNum = 6;
    ActionBuffer *b = newBuffer();
    // Each write returns the number of bytes it added. The first also opens the Push: 3 bytes of
    // header plus type and pool index make 5. The integer then adds only its type and four bytes,
    // also 5. The length argument 2 counts the terminator of "a".
    EXPECT_EQ(bufferWriteString(b, "a", 2), 5);
    EXPECT_EQ(bufferWriteInt(b, 1), 5);
    EXPECT_EQ(bufferWriteBoolean(b, 1), 2);
    EXPECT_EQ(bufferWriteNull(b), 1);
    EXPECT_EQ(bufferWriteDouble(b, 2.5), 9);
    EXPECT_EQ(hex(bytesOf(b)), hex(push({C(0), I(1), B(true), N(), D(2.5)})));
}

TEST_F(Buffer, EveryValueHasItsOwnPushAtVersion4)
{
    SWF_versionNum = 4;
    ActionBuffer *b = newBuffer();
    // At version 4 the text is stored inline and every value pays for its own header: 3 + type +
    // "a" + zero is 6, and 3 + 5 is 8 for the integer.
    EXPECT_EQ(bufferWriteString(b, "a", 2), 6);
    EXPECT_EQ(bufferWriteInt(b, 1), 8);
    bufferWriteBoolean(b, 1);
    bufferWriteNull(b);
    bufferWriteDouble(b, 2.5);
    EXPECT_EQ(hex(bytesOf(b)),
              hex(cat({push({S("a")}), push({I(1)}), push({B(true)}), push({N()}), push({D(2.5)})})));
}

TEST_F(Buffer, ConcatenationMergesLeadingPushAndKeepsItOpen)
{
    SWF_versionNum = 6;
    ActionBuffer *a = newBuffer();
    bufferWriteInt(a, 1);
    ActionBuffer *b = newBuffer();
    bufferWriteInt(b, 2);
    bufferConcat(a, b);
    bufferWriteInt(a, 3); // still joins the one Push
    EXPECT_EQ(hex(bytesOf(a)), hex(push({I(1), I(2), I(3)})));

    // A source whose open Push is a later one hands that one over.
    ActionBuffer *c = newBuffer();
    // The 4 at the front of this source joins the Push open in the destination. After the Pop a
    // second Push holds 5, and that becomes the open one, so the later 6 lands beside 5.
    bufferWriteInt(c, 4);
    bufferWriteOp(c, Pop);
    bufferWriteInt(c, 5);
    bufferConcat(a, c);
    bufferWriteInt(a, 6);
    EXPECT_EQ(hex(bytesOf(a)), hex(cat({push({I(1), I(2), I(3), I(4)}), op(Pop), push({I(5), I(6)})})));

    // A source with no open Push closes the destination's.
    ActionBuffer *d = newBuffer();
    // Here 7 joins 5 and 6, but the source ends in Pop. The 8 therefore has to start a new Push,
    // since values added to the earlier one would run before that Pop.
    bufferWriteInt(d, 7);
    bufferWriteOp(d, Pop);
    bufferConcat(a, d);
    bufferWriteInt(a, 8);
    EXPECT_EQ(hex(bytesOf(a)), hex(cat({push({I(1), I(2), I(3), I(4)}), op(Pop), push({I(5), I(6), I(7)}),
                                        op(Pop), push({I(8)})})));
}

TEST_F(Buffer, ByteCopyIsNotOpenedForMerging)
{
    SWF_versionNum = 6;
    ActionBuffer *key = newBuffer();
    bufferWriteInt(key, 1);
    ActionBuffer *b = newBuffer();
    // This call copies bytes without noting that they hold a Push, so the 2 gets a header of its
    // own where bufferConcat() would have merged it.
    bufferWriteBuffer(b, key);
    bufferWriteInt(b, 2);
    EXPECT_EQ(hex(bytesOf(b)), hex(cat({push({I(1)}), push({I(2)})})));
}

TEST_F(Buffer, JumpsOfPlaceholderLengthAreLeftAlone)
{
    SWF_versionNum = 6;
    ActionBuffer *b = newBuffer();
    bufferWriteBranch(b, 0x99, 0x7FFF);
    bufferWriteBranch(b, 0x9D, 0x7FFE);
    // The four branches take 5 bytes each and Pop takes 1, 21 in all. The break ends at byte 15
    // and goes to the end, 21 - 15 = 6. The continue ends at byte 20 and goes back to byte 0,
    // hence -20. The two plain branches keep their lengths.
    bufferWriteBreak(b);
    bufferWriteContinue(b);
    bufferWriteOp(b, Pop);
    bufferResolveJumps(b, 0);
    EXPECT_EQ(hex(bytesOf(b)), hex(cat({jump(0x7FFF), iff(0x7FFE), jump(6), jump(-20), op(Pop)})));
}

TEST_F(Buffer, SwitchResolvesOnlyBreaks)
{
    ActionBuffer *b = newBuffer();
    bufferWriteContinue(b);
    bufferWriteBreak(b);
    // The break ends where this buffer ends, so it gets offset 0. The continue stays pending
    // through the concatenation. The Pop in front moves its end to byte 6, and resolving it
    // against byte 0 gives -6.
    bufferResolveBreaks(b);
    ActionBuffer *outer = newBuffer();
    bufferWriteOp(outer, Pop);
    bufferConcat(outer, b);
    bufferResolveJumps(outer, 0);
    EXPECT_EQ(hex(bytesOf(outer)), hex(cat({op(Pop), jump(-6), jump(0)})));
}

TEST_F(Buffer, BranchOffsetsMustFit)
{
    ActionBuffer *b = newBuffer();
    // An offset is a signed 16-bit number, at most 32767. One that is too long sets compileFailed
    // besides being reported.
    bufferWriteBranch(b, 0x99, 40000);
    EXPECT_TRUE(compileFailed);
    EXPECT_NE(errors().find("jump of 40000 bytes is too long"), std::string::npos);
}

TEST_F(Buffer, ContextQueries)
{
    // -1 means that nothing encloses the statement for return, break or continue. In these rows
    // the number for return counts the for-in and switch levels inside the function, while a plain
    // loop adds none. In the last row the function hides the loop around it, so break and continue
    // find nothing.
    struct {
        std::vector<int> stack;
        int ret, brk, cont;
    } cases[] = {
        {{}, -1, -1, -1},
        {{CTX_FUNCTION}, 0, -1, -1},
        {{CTX_FUNCTION, CTX_LOOP}, 0, 0, 0},
        {{CTX_FUNCTION, CTX_FOR_IN}, 1, 1, 0},
        {{CTX_FUNCTION, CTX_FOR_IN, CTX_SWITCH}, 2, 0, 0},
        {{CTX_LOOP, CTX_SWITCH}, -1, 0, 0},
        {{CTX_SWITCH}, -1, 0, -1},
        {{CTX_LOOP, CTX_FUNCTION}, 0, -1, -1},
    };
    for (const auto &c : cases) {
        // addctx() adds to one shared stack, so without this reset each row would sit on top of
        // the one before.
        compilerReset();
        for (int k : c.stack)
            addctx(k);
        EXPECT_EQ(chkctx(CTX_FUNCTION), c.ret);
        EXPECT_EQ(chkctx(CTX_BREAK), c.brk);
        EXPECT_EQ(chkctx(CTX_CONTINUE), c.cont);
        // An unknown kind gives 0 whatever is on the stack.
        EXPECT_EQ(chkctx(99), 0);
    }
}

TEST_F(Buffer, ConsistencyMessages)
{
    // Removing from an empty stack and removing a kind that is not on top give the same message.
    delctx(CTX_LOOP);
    EXPECT_EQ(errors(), "consistency check in delctx");
    errors().clear();
    addctx(CTX_SWITCH);
    delctx(CTX_LOOP);
    EXPECT_EQ(errors(), "consistency check in delctx");
    errors().clear();
    ActionBuffer *b = newBuffer();
    // A new buffer has no open Push whose length could be patched.
    bufferPatchPushLength(b, 1);
    EXPECT_EQ(errors(), "problem with bufferPatchPushLength\n");
}

TEST_F(Buffer, PropertyTables)
{
    // The lookup lowers the case of the name in place, so it needs a writable array, not a string
    // literal.
    char name[] = "ALPHA";
    EXPECT_STREQ(lookupGetProperty(name), "6");
    EXPECT_STREQ(name, "alpha");
    // `get` is the property number as decimal text. `set` is the upper half of the same number as
    // a 32-bit float: alpha is 6, and 6.0 is 0x40C00000, so 0x40C0. -1 marks a name that cannot be
    // set. The last row shows that a leading underscore is not matched.
    const struct {
        const char *name;
        const char *get;
        int set;
    } rows[] = {{"x", "0", 0x0000},
                {"y", "1", 0x3F80},
                {"xscale", "2", 0x4000},
                {"yscale", "3", 0x4040},
                {"currentframe", "4", -1},
                {"totalframes", "5", -1},
                {"alpha", "6", 0x40C0},
                {"visible", "7", 0x40E0},
                {"width", "8", -1},
                {"height", "9", -1},
                {"rotation", "10", 0x4120},
                {"target", "11", -1},
                {"framesloaded", "12", -1},
                {"name", "13", 0x4150},
                {"droptarget", "14", -1},
                {"url", "15", -1},
                {"quality", "16", 0x4180},
                {"focusrect", "17", 0x4188},
                {"soundbuftime", "18", 0x4190},
                {"_x", nullptr, -1}};
    for (const auto &row : rows) {
        std::string s = row.name;
        const char *get = lookupGetProperty(s.data());
        if (row.get)
            EXPECT_STREQ(get, row.get) << row.name;
        else
            EXPECT_EQ(get, nullptr);
        EXPECT_EQ(lookupSetProperty(s.data()), row.set) << row.name;
    }
}

TEST_F(Buffer, PoolRefusesWhatWouldPassItsLimit)
{
    std::string big(65000, 'a');
    // With its zero the string takes 65001 bytes. Adding it again returns the same index and takes
    // no more room.
    EXPECT_EQ(addConstant(big.c_str()), 0);
    EXPECT_EQ(addConstant(big.c_str()), 0);
    // 601 more bytes would make 65602, above the 65535 that a record length can hold. The refused
    // string uses up no index, so the next one gets 1.
    EXPECT_EQ(addConstant(std::string(600, 'b').c_str()), -1);
    EXPECT_EQ(addConstant(std::string(500, 'c').c_str()), 1);
    ActionBuffer *b = newBuffer();
    // Two strings with their zeros, two bytes of entry count and three of record header make
    // 65507.
    EXPECT_EQ(bufferWriteConstants(b), 65000 + 1 + 501 + 2 + 3);
    EXPECT_EQ(bufferWriteConstants(b), 0); // written once, then empty
}

} // namespace
