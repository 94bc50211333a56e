/*
 * Checks the analysis of instruction lists and the bytes they are written as. The first half walks
 * a list along all its branches and compares stack height, scope depth, register count and flags,
 * either summed up through analyse or item by item through code_get_stats. The second half writes
 * lists into a tag and compares hex text, above all for branch offsets. Problems are reported on
 * stderr, so both halves capture it. A height conflict or an underflow still gives a result, while
 * a missing branch target gives none.
 */
#include "as3/abc/flow.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "abctest.h"
#include "base/mem.h"

using namespace abctest;

namespace
{

// There are two kinds of result with a release function each: codestats_free for the summary held
// here, and stats_free for the item-by-item CodeFlow, which the tests call themselves.
struct StatsFree {
    void operator()(CodeStats *s) const { codestats_free(s); }
};
using StatsPtr = std::unique_ptr<CodeStats, StatsFree>;

// The analysis of a list, with what it printed.
struct Analysis {
    StatsPtr stats;
    std::string err;
};

// Only the analysis runs between the two capture calls, so err contains nothing from building the
// list.
Analysis analyse(CodeItem *code, List *exceptions = nullptr)
{
    testing::internal::CaptureStderr();
    Analysis a;
    a.stats.reset(code_get_statistics(code, exceptions));
    a.err = testing::internal::GetCapturedStderr();
    return a;
}

// The bytes code_write gives for a list (after the U30 length).
std::string code_bytes(CodeItem *code, ConstantPool *pool)
{
    TagPtr t = new_tag();
    int length = code_write(t.get(), code, pool, nullptr);
    std::string all = hex(t.get());
    // With a null tag nothing is written and only the encoded size of the number comes back, so
    // this is how many bytes the length field takes.
    int skip = swf_SetU30(nullptr, static_cast<U32>(length));
    // hex gives two digits and a space for each byte, hence three characters to skip per byte.
    // There is no space after the last one: empty code gives just "00", and substr from position 3
    // would throw.
    return all.size() > static_cast<size_t>(3 * skip) ? all.substr(static_cast<size_t>(3 * skip)) : "";
}

} // namespace

TEST(FlowAnalysis, HeightsRegistersAndFlags)
{
    struct Case {
        const char *what;
        std::function<CodeItem *()> build;
        // The stack and scope numbers are peaks over the whole list, not final heights. The
        // register count is the highest register plus one, also for instructions that only clear
        // it: kill 9 gives 10, and hasnext2 with registers 2 and 5 gives 6.
        int64_t max_stack, local_count, max_scope;
        int flags;
    } cases[] = {
        {"arithmetic", [] { return abc_returnvalue(abc_add(abc_pushbyte(abc_pushbyte(nullptr, 1), 2))); }, 2,
         0, 0, 0},
        {"getlocal_3", [] { return abc_getlocal_3(nullptr); }, 1, 4, 0, 0},
        {"setlocal 7", [] { return abc_setlocal(abc_pushnull(nullptr), 7); }, 1, 8, 0, 0},
        {"hasnext2", [] { return abc_hasnext2(nullptr, 2, 5); }, 1, 6, 0, 0},
        {"kill", [] { return abc_kill(nullptr, 9); }, 0, 10, 0, 0},
        {"scopes",
         [] { return abc_popscope(abc_pushwith(abc_getlocal_0(abc_pushscope(abc_getlocal_0(nullptr))))); }, 1,
         1, 2, 0},
        {"activation", [] { return abc_pushscope(abc_newactivation(nullptr)); }, 1, 0, 1,
         METHOD_NEED_ACTIVATION},
        {"dxns", [] { return abc_dxns(nullptr, "http://x"); }, 0, 0, 0, METHOD_SET_DXNS},
        {"dxnslate", [] { return abc_dxnslate(abc_pushstring(nullptr, "u")); }, 1, 0, 0, METHOD_SET_DXNS},
        // newobject takes name/value pairs: 2 pairs are 4 values.
        {"newobject",
         [] {
             CodeItem *c = nullptr;
             for (int i = 0; i < 4; i++)
                 c = abc_pushbyte(c, i);
             return abc_returnvalue(abc_newobject(c, 2));
         },
         4, 0, 0, 0},
        {"counted call",
         [] { return abc_pop(abc_call(abc_pushtrue(abc_pushnull(abc_getlocal_0(nullptr))), 1)); }, 3, 1, 0,
         0},
        {"empty code", [] { return static_cast<CodeItem *>(nullptr); }, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        CodePtr code(c.build());
        Analysis a = analyse(code.get());
        // The empty list is null and must still give a result with all zeros. A null result is
        // kept for code that can't be analysed.
        ASSERT_TRUE(a.stats) << c.what;
        EXPECT_EQ(a.err, "") << c.what;
        EXPECT_EQ(a.stats->max_stack, c.max_stack) << c.what;
        EXPECT_EQ(a.stats->local_count, c.local_count) << c.what;
        EXPECT_EQ(a.stats->max_scope_depth, c.max_scope) << c.what;
        EXPECT_EQ(a.stats->flags, c.flags) << c.what;
    }
}

TEST(FlowAnalysis, RunTimeNamesTakeTheirPartsFromTheStack)
{
    struct Case {
        int32_t type;
        // One receiver and one argument make 2. A run-time name or a run-time namespace adds one
        // value each, and RTQNAMEL needs both, which makes 4.
        int64_t taken; // values taken by callproperty with 1 argument
    } cases[] = {{QNAME, 2}, {MULTINAMEL, 3}, {RTQNAME, 3}, {RTQNAMEL, 4}};
    for (const Case &c : cases) {
        Multiname m = {c.type, nullptr, nullptr, nullptr};
        CodeItem *code = nullptr;
        for (int i = 0; i < 4; i++)
            code = abc_pushbyte(code, i);
        code = abc_callproperty2(code, &m, 1);
        CodePtr list(abc_returnvalue(code));
        CodeFlow *flow = code_get_stats(list.get(), nullptr);
        ASSERT_TRUE(flow);
        // The height stored for an item is the one before it runs. The pushes are items 0 to 3 and
        // the call is 4, so item 5 sees what the call left. For MULTINAMEL that is 4 - 3 + 1 = 2.
        EXPECT_EQ(flow->stack[5].stack, 4 - c.taken + 1) << c.type;
        stats_free(flow);
    }
}

TEST(FlowAnalysis, UnderflowsAndMismatchesAreReported)
{
    // A branch to a label that fall-through reaches with another height.
    CodeItem *label = abc_label(nullptr);
    CodeItem *c = abc_pushtrue(nullptr);
    c = abc_iftrue(c, label);
    c = abc_pushbyte(c, 1);
    // The label was made first because the branch needs its address, and only now takes its place
    // in the list, at position 3.
    c = code_append(c, label);
    c = abc_returnvoid(c);
    CodePtr code(c);
    Analysis a = analyse(code.get());
    ASSERT_TRUE(a.stats);
    // The branch is walked first, so the label has its height 0.
    EXPECT_EQ(a.err, "Stack mismatch at pos 3\nShould be: 1:0, is: 0:0\n");

    // The add needs two values and finds one. The walk reports this and goes on, so there is still
    // a result.
    CodePtr under(abc_returnvoid(abc_add(abc_pushbyte(nullptr, 1))));
    a = analyse(under.get());
    ASSERT_TRUE(a.stats);
    EXPECT_EQ(a.err, "error: stack underflow at 1 (add)\n");

    CodeFlow *flow = code_get_stats(under.get(), nullptr);
    // Only the item that failed is marked. The pushbyte before it keeps the plain visited flag.
    EXPECT_EQ(flow->stack[1].flags, FLOW_VISITED | FLOW_ERROR);
    EXPECT_EQ(flow->stack[0].flags, FLOW_VISITED);
    stats_free(flow);
}

TEST(FlowAnalysis, BranchTargetsAreWalkedBeforeTheCodeAfterThem)
{
    // L is reached three ways with three heights; whichever walk comes first
    // sets its height, and the messages of the others show the order: the
    // lookupswitch's default, its case, then the code after it.
    CodeItem *l = abc_label(nullptr);
    CodeItem *dflt = abc_label(nullptr);
    CodeItem *case0 = abc_label(nullptr);
    CodeItem *c = abc_pushbyte(nullptr, 0);
    // The switch takes its index off the stack, so all three ways leave it with height 0 and
    // differ only by what they push themselves.
    CodeItem *sw = abc_lookupswitch(c, table_of(dflt, {case0}));
    c = abc_jump(sw, l); // after the switch: height 0
    c = code_append(c, case0);
    c = abc_pushbyte(c, 1);
    c = abc_jump(c, l); // case: height 1
    c = code_append(c, dflt);
    c = abc_pushbyte(abc_pushbyte(c, 1), 2);
    c = abc_jump(c, l); // default: height 2
    c = code_append(c, l);
    c = abc_returnvoid(c);
    CodePtr code(c);
    Analysis a = analyse(code.get());
    ASSERT_TRUE(a.stats);
    // The default arrives first and fixes the height of L at 2. The case then comes with 1 and the
    // code after the switch with 0. The message gives the height of the later arrival first and
    // the recorded one second, each followed by the scope depth.
    EXPECT_EQ(a.err, "Stack mismatch at pos 10\nShould be: 1:0, is: 2:0\n"
                     "Stack mismatch at pos 10\nShould be: 0:0, is: 2:0\n");
}

TEST(FlowAnalysis, ExceptionHandlersStartWithTheCaughtValue)
{
    CodeItem *from = abc_label(nullptr);
    CodeItem *c = abc_pushbyte(from, 1);
    c = abc_pop(c);
    CodeItem *to = abc_label(c);
    c = abc_returnvoid(to);
    CodeItem *target = abc_label(c);
    c = abc_setlocal_1(target);
    c = abc_returnvoid(c);
    CodePtr code(c);
    // The exception is a local variable and the list only points to it, so list_free_ below
    // releases the list and not e.
    AbcException e = {from, to, target, nullptr, nullptr};
    List *exceptions = nullptr;
    list_append_(&exceptions, &e);
    Analysis a = analyse(code.get(), exceptions);
    ASSERT_TRUE(a.stats);
    EXPECT_EQ(a.err, "");
    EXPECT_EQ(a.stats->local_count, 2);
    CodeFlow *flow = code_get_stats(code.get(), exceptions);
    // Item 5 is the handler. No branch leads there, and the code before it ends with an empty
    // stack, so the height of 1 can only be the caught value.
    EXPECT_EQ(flow->stack[5].stack, 1);
    EXPECT_EQ(flow->stack[5].flags, FLOW_VISITED);
    stats_free(flow);
    list_free_(&exceptions);

    // Without the exception the handler is never reached.
    flow = code_get_stats(code.get(), nullptr);
    // No flag at all means the walk never came by. Unreachable code is not an error.
    EXPECT_EQ(flow->stack[5].flags, 0);
    stats_free(flow);
}

TEST(FlowAnalysis, BranchesWithoutTargetFail)
{
    CodeItem *elsewhere = abc_label(nullptr);
    struct Case {
        const char *what;
        std::function<CodeItem *()> build;
        // The position is the index of the item in its list, not a byte offset, since nothing has
        // been written yet.
        std::string message;
    } cases[] = {
        {"jump", [] { return abc_jump(abc_nop(nullptr), nullptr); },
         "Error: Invalid jump target in instruction jump at position 1.\n"},
        {"conditional", [] { return abc_returnvoid(abc_iffalse(abc_pushtrue(nullptr), nullptr)); },
         "Error: Invalid jump target in instruction iffalse at position 1\n"},
        {"branch into another list",
         [elsewhere] { return abc_returnvoid(abc_iffalse(abc_pushtrue(nullptr), elsewhere)); },
         "Error: Invalid jump target in instruction iffalse at position 1\n"},
        {"lookupswitch case",
         [] {
             CodeItem *l = abc_label(nullptr);
             // The default is a good label in this list, so the message can only be due to the
             // null case. The next entry turns this round.
             CodeItem *s = abc_lookupswitch(abc_pushbyte(nullptr, 0), table_of(l, {nullptr}));
             return abc_returnvoid(code_append(s, l));
         },
         "Error: Invalid jump target in instruction lookupswitch at position 1\n"},
        {"lookupswitch default",
         [] {
             CodeItem *l = abc_label(nullptr);
             CodeItem *s = abc_lookupswitch(abc_pushbyte(nullptr, 0), table_of(nullptr, {l}));
             return abc_returnvoid(code_append(s, l));
         },
         "Error: Invalid jump target in instruction lookupswitch at position 1\n"},
        {"lookupswitch without table",
         [] { return abc_returnvoid(abc_lookupswitch(abc_pushbyte(nullptr, 0), nullptr)); },
         "Error: lookupswitch without a table at position 1\n"},
    };
    for (const Case &c : cases) {
        CodePtr code(c.build());
        Analysis a = analyse(code.get());
        // The analysis refuses a null target, although code_write takes it as the end of the code:
        // control would run off the list there. No partial result is returned.
        EXPECT_FALSE(a.stats) << c.what;
        EXPECT_EQ(a.err, c.message) << c.what;
    }
    code_free(elsewhere);
}

TEST(FlowAnalysis, CreatedClassesAndFunctionsGetTheScopeHeight)
{
    FilePtr file(abc_file_new());
    AbcMethod *f = abc_method_new(file.get(), nullptr, 1);
    // A value that has to be overwritten. If the analysis left it alone or added to it, the check
    // for 2 below would fail.
    f->body->writing_init_scope_depth = 1;
    AbcClass *cls = abc_class_new2(file.get(), "C", "Object");
    AbcMethod *outer = abc_method_new(file.get(), nullptr, 1);
    outer->body->writing_init_scope_depth = 5; // the enclosing depth is not added
    // Two scopes are open when the function is created and one popscope comes before the class, so
    // the two get different depths, 2 and 1.
    CodeItem *c = abc_pushscope(abc_getlocal_0(nullptr));
    c = abc_pushscope(abc_getlocal_0(c));
    c = abc_pop(abc_newfunction(c, f));
    c = abc_getlex(abc_popscope(c), "Object");
    c = abc_pop(abc_newclass(c, cls));
    outer->body->code = abc_returnvoid(c);
    Analysis a = analyse(outer->body->code);
    ASSERT_TRUE(a.stats);
    EXPECT_EQ(f->body->writing_init_scope_depth, 2);
    EXPECT_EQ(cls->init_scope_depth, 1);
    EXPECT_EQ(outer->body->writing_init_scope_depth, 5);
}

TEST(FlowAnalysis, LongRunsOfBranchesNeedNoDeepStack)
{
    // 200,000 ifs in a row; a walk that recursed once per branch ran out of
    // machine stack (long before this under the sanitizers).
    CodeItem *end = abc_label(nullptr);
    CodeItem *c = nullptr;
    // Every branch goes to the same label, and each iftrue takes the value pushed just before it.
    // All arrivals therefore agree on height 0, and the peak stays 1 over 400,000 items.
    for (int i = 0; i < 200000; i++)
        c = abc_iftrue(abc_pushtrue(c), end);
    c = abc_returnvoid(code_append(c, end));
    CodePtr code(c);
    Analysis a = analyse(code.get());
    ASSERT_TRUE(a.stats);
    EXPECT_EQ(a.err, "");
    EXPECT_EQ(a.stats->max_stack, 1);
}

namespace
{

struct BytesCase {
    const char *what;
    std::function<CodeItem *()> build;
    const char *bytes;
};

void expect_code_bytes(std::initializer_list<BytesCase> cases)
{
    for (const BytesCase &c : cases) {
        CodePtr code(c.build());
        // A fresh pool for each case makes constant indexes start again at 1, so the bytes don't
        // depend on the cases before.
        PoolPtr pool(pool_new());
        EXPECT_EQ(code_bytes(code.get(), pool.get()), c.bytes) << c.what;
    }
}

} // namespace

TEST(CodeWrite, BranchOffsetsCountFromTheNextInstruction)
{
    expect_code_bytes({
        {"to the next item",
         [] {
             // The jump takes four bytes, the opcode and a signed 24-bit offset with the low byte
             // first. Its target starts right behind it, so the offset is 0.
             CodeItem *l = abc_label(nullptr);
             return abc_returnvoid(code_append(abc_jump(nullptr, l), l));
         },
         "10 00 00 00 09 47"},
        {"to itself",
         [] {
             // The jump starts at byte 1 and ends at 5, so going back to itself is -4, written fc
             // ff ff. The branch is set afterwards because the item must exist before it can be
             // its own target.
             CodeItem *j = abc_jump(abc_nop(nullptr), nullptr);
             j->branch = j;
             return j;
         },
         "02 10 fc ff ff"},
        {"to the end of the code", [] { return abc_returnvoid(abc_iftrue(abc_pushtrue(nullptr), nullptr)); },
         "26 11 01 00 00 47"},
        {"backwards over code",
         [] {
             // The iffalse is at byte 3 and ends at 7, and the label is at 0, which makes -7, or
             // f9 ff ff.
             CodeItem *l = abc_label(nullptr);
             return abc_iffalse(abc_pushfalse(abc_nop(l)), l);
         },
         "09 02 27 12 f9 ff ff"},
    });
}

TEST(CodeWrite, LookupswitchOffsetsCountFromItsStart)
{
    expect_code_bytes({
        {"two cases",
         [] {
             CodeItem *a = abc_label(nullptr);
             CodeItem *b = abc_label(nullptr);
             // The switch starts at byte 2 and is 11 bytes long: opcode, default, count and two
             // cases. Label a is therefore at 13, which is 11 from the start, and b two bytes
             // later at 13 from the start. The count is stored less one.
             CodeItem *s = abc_lookupswitch(abc_pushbyte(nullptr, 1), table_of(b, {a, b}));
             return abc_returnvoid(code_append(code_append(abc_returnvoid(code_append(s, a)), b), nullptr));
         },
         // pushbyte 1 | lookupswitch default +13, 1 more case, +11, +13 | label | returnvoid | label |
         // returnvoid
         "24 01 1b 0d 00 00 01 0b 00 00 0d 00 00 09 47 09 47"},
        {"no cases: the default twice",
         [] {
             CodeItem *a = abc_label(nullptr);
             // The format has no way to say zero cases, because a stored 0 means one. The default
             // is written again as that one case, which makes the switch 8 bytes long and puts the
             // label at +8.
             CodeItem *s = abc_lookupswitch(abc_pushbyte(nullptr, 1), table_of(a, {}));
             return abc_returnvoid(code_append(s, a));
         },
         "24 01 1b 08 00 00 00 08 00 00 09 47"},
        {"targets at the end of the code",
         [] { return abc_lookupswitch(abc_pushbyte(nullptr, 1), table_of(nullptr, {nullptr})); },
         "24 01 1b 08 00 00 00 08 00 00"},
    });
}

TEST(CodeWrite, EveryOperandKind)
{
    FilePtr file(abc_file_new());
    AbcMethod *m0 = abc_method_new(file.get(), nullptr, 0);
    AbcMethod *m1 = abc_method_new(file.get(), nullptr, 1);
    // Indexes are set by hand, and all differently, so that the bytes show which one was written:
    // 3 for newfunction and callmethod, 5 for callstatic, 4 for the class. The body index 2 must
    // not appear for callstatic.
    m0->index = 3;
    m1->index = 5; // callstatic names the method, not the body
    m1->body->index = 2;
    AbcClass *cls = abc_class_new2(file.get(), "C", nullptr);
    cls->index = 4;
    NamespacePtr ns(namespace_new_private("p"));

    CodeItem *c = abc_getproperty(nullptr, "a::b");
    // pushbyte writes its value as one raw byte, ff, while pushshort uses the variable-length
    // form: 300 is 2 * 128 + 44, which gives ac 02. The larger numbers and the double go into the
    // pool, and only their index is written.
    c = abc_pushbyte(c, -1);
    c = abc_pushshort(c, 300);
    c = abc_pushint(c, -5);
    c = abc_pushuint(c, 4294967295u);
    c = abc_pushdouble(c, 1.5);
    c = abc_pushstring(c, "s");
    c = abc_pushnamespace(c, ns.get());
    c = abc_newfunction(c, m0);
    c = abc_callstatic(c, m1->body, 2);
    c = abc_callmethod(c, m0, 1);
    c = abc_newclass(c, cls);
    c = abc_debug(c);
    c->data[0] = strdup("reg");
    // Small numbers are stored in the pointer field itself and not behind it, so there is nothing
    // to free for this operand.
    c->data[1] = reinterpret_cast<void *>(intptr_t{3});
    c = abc_getlocal(c, 200);
    c = abc_hasnext2(c, 2, 5);
    c = abc_callproperty(c, "a::f", 3);
    // 200 is more than seven bits hold and comes out as c8 01. This operand is thus written in the
    // variable-length form, like the register of getlocal above.
    c = abc_getscopeobject(c, 200);
    c = abc_newobject(c, 129);
    CodePtr code(c);
    PoolPtr pool(pool_new());
    EXPECT_EQ(code_bytes(code.get(), pool.get()),
              "66 01 24 ff 25 ac 02 2d 01 2e 01 2f 01 2c 01 31 01 40 03 44 05 02 "
              "43 03 01 58 04 ef 01 02 03 00 62 c8 01 32 02 05 46 02 03 65 c8 01 "
              "55 81 01");
    // The first constant of each kind gets index 1. For strings that is "s", so the register name
    // of the debug item comes second.
    EXPECT_EQ(pool_lookup_int(pool.get(), 1), -5);
    EXPECT_EQ(pool_lookup_uint(pool.get(), 1), 4294967295u);
    EXPECT_EQ(pool_lookup_float(pool.get(), 1), 1.5);
    EXPECT_STREQ(pool_lookup_string(pool.get(), 2), "reg");
    // Both passes register: every operand counts twice.
    EXPECT_EQ(reinterpret_cast<intptr_t>(pool->x_multinames->d[1].data), 1);
}

TEST(CodeWrite, PositionsLengthAndInternalInstructions)
{
    PoolPtr pool(pool_new());
    TagPtr empty = new_tag();
    // Empty code still gets its length field, a single zero byte. The return value counts the code
    // alone and is 0.
    EXPECT_EQ(code_write(empty.get(), nullptr, pool.get(), nullptr), 0);
    EXPECT_EQ(hex(empty.get()), "00");

    CodeItem *a = abc_pushshort(nullptr, 1000);
    CodeItem *b = abc_returnvoid(a);
    TagPtr t = new_tag();
    EXPECT_EQ(code_write(t.get(), b, pool.get(), nullptr), 4);
    EXPECT_EQ(hex(t.get()), "04 25 e8 07 47");
    // Writing leaves the byte position in each item. pushshort takes three bytes, as 1000 is 7 *
    // 128 + 104 and needs two behind the opcode, so the return is at 3 and the total is 4.
    EXPECT_EQ(a->pos, 0);
    EXPECT_EQ(b->pos, 3);
    code_free(b);

    struct Case {
        std::function<CodeItem *()> build;
        const char *message;
    } cases[] = {
        {[] { return abc___break__(nullptr, "l"); }, "Unresolved __break__\n"},
        {[] { return abc___continue__(nullptr, ""); }, "Unresolved __continue__\n"},
        {[] { return abc___pushpackage__(nullptr, "p"); },
         "Error: writing undefined internal opcode __pushpackage__\n"},
        {[] { return abc___rethrow__(nullptr); }, "Error: writing undefined internal opcode __rethrow__\n"},
        {[] { return abc___fallthrough__(nullptr, "l"); },
         "Error: writing undefined internal opcode __fallthrough__\n"},
    };
    for (const Case &c : cases) {
        CodePtr code(c.build());
        TagPtr tag = new_tag();
        testing::internal::CaptureStderr();
        // The item is written directly, without code_write around it, so the message comes from
        // the writing of this one instruction and from no other step.
        opcode_write(tag.get(), code.get(), pool.get(), nullptr, 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.message);
        // The message does not stop the writing: the opcode byte is in the tag all the same.
        EXPECT_EQ(tag->data[0], code->opcode);
    }
}
