/*
 * Builds short instruction lists and checks how they are joined, cut, freed, copied and stripped
 * of their last value. Each abc_ builder takes the tail of a list, or null for a new one, appends
 * one item and returns it as the new tail, so nested calls read from the inside out. The results
 * are compared as opcode names and as item pointers, since branches and switch tables refer to
 * items by address. A list is owned as a whole: code_free takes all of it, but not the branch
 * targets that lie in other lists.
 */
#include "as3/abc/code.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "abctest.h"
#include "base/mem.h"

using namespace abctest;

TEST(CodeList, EndsAndJoining)
{
    // Null is the empty list throughout, so these calls need no check by the caller.
    EXPECT_EQ(code_end(nullptr), nullptr);
    EXPECT_EQ(code_start(nullptr), nullptr);
    EXPECT_EQ(code_append(nullptr, nullptr), nullptr);

    CodeItem *a1 = abc_pushtrue(nullptr);
    CodeItem *a2 = abc_pushfalse(a1);
    EXPECT_EQ(code_append(a1, nullptr), a2); // any item stands for its list
    CodeItem *b1 = abc_add(nullptr);
    CodeItem *b2 = abc_returnvalue(b1);
    // The lists are linked together in place and nothing is copied. Afterwards a1 and b1 belong to
    // one list, which is why a single code_free covers both.
    CodeItem *joined = code_append(a1, b1);
    EXPECT_EQ(joined, b2);
    EXPECT_EQ(names(joined), "pushtrue pushfalse add returnvalue");
    EXPECT_EQ(code_start(b2), a1);
    CodeItem *c = abc_nop(nullptr);
    EXPECT_EQ(code_append(nullptr, c), c);
    code_free(joined);
    code_free(c);

    // The short form with the register in the opcode and the general form with an operand both
    // count as reading a local.
    CodeItem *g = abc_getlocal_2(nullptr);
    CodeItem *g2 = abc_getlocal(g, 9);
    CodeItem *s = abc_setlocal_0(g2);
    EXPECT_TRUE(is_getlocal(g));
    EXPECT_TRUE(is_getlocal(g2));
    EXPECT_FALSE(is_getlocal(s));
    EXPECT_FALSE(is_getlocal(nullptr));
    code_free(s);
}

TEST(CodeList, Cutting)
{
    struct Case {
        int cut; // which of A, B, C
        std::string left;
        // The item behind the cut one is returned. Only when the last item is cut is it the one
        // before, as in the third case, where C goes and B comes back.
        int result; // the index of the item returned, -1 for null
    } cases[] = {
        {0, "pushfalse pushnull", 2},
        {1, "pushtrue pushnull", 2},
        {2, "pushtrue pushfalse", 1},
    };
    for (const Case &c : cases) {
        CodeItem *items[3];
        items[0] = abc_pushtrue(nullptr);
        items[1] = abc_pushfalse(items[0]);
        items[2] = abc_pushnull(items[1]);
        // The cut item is freed, so the rest of the list has to be reached through one that stays:
        // B when A is cut, otherwise A.
        CodeItem *keep = items[c.cut == 0 ? 1 : 0];
        CodeItem *r = code_cut(items[c.cut]);
        EXPECT_EQ(r, items[c.result]) << c.cut;
        EXPECT_EQ(names(keep), c.left);
        code_free(keep);
    }
    EXPECT_EQ(code_cut(abc_nop(nullptr)), nullptr);
    EXPECT_EQ(code_cut(nullptr), nullptr);

    CodeItem *a = abc_pushtrue(nullptr);
    CodeItem *b = abc_pop(a);
    // The new last item comes back and b is freed. The next call removes a as well and returns
    // null, so nothing is left to free.
    EXPECT_EQ(code_cutlast(b), a);
    EXPECT_EQ(code_cutlast(a), nullptr);
    EXPECT_EQ(code_cutlast(nullptr), nullptr);
}

TEST(CodeListDeathTest, CutLastNeedsTheLastItem)
{
    CodeItem *a = abc_pushtrue(nullptr);
    CodeItem *b = abc_pop(a);
    // The statement runs in a child process, which is the one that dies. The list in this process
    // stays whole for the second check and for code_free.
    EXPECT_DEATH(code_cutlast(a), "!c->next");
    EXPECT_DEATH(cut_last_push(a), "!c->next");
    code_free(b);
}

TEST(CodeList, FreeingReleasesEveryOwnedOperand)
{
    // Under the sanitizers a leak or a double free of any operand kind shows.
    CodeItem *end = abc_label(nullptr);
    CodeItem *c = abc_getproperty(end, "a::b");
    c = abc_pushnamespace(c, &zeronamespace);
    c = abc_pushstring(c, "s");
    c = abc_pushdouble(c, 1.5);
    c = abc_debug(c);
    // The operand is released with the item, so it must be heap memory of its own and not a
    // literal.
    c->data[0] = strdup("r");
    // The default and both cases name the same label, which is also an item of this list. Freeing
    // the table must leave its targets alone, or the label would be freed several times.
    c = abc_lookupswitch(c, table_of(end, {end, end}));
    c = abc_lookupswitch(c, nullptr);
    c = abc_newobject(c, 0);
    c = abc___continue__(c, "loop");
    c = add_opcode(c, 0x01); // no instruction: nothing owned
    code_free(abc_callpropvoid(c, "x", 0));
}

TEST(CodeDup, CopiesOperandsAndBranches)
{
    CodeItem *label = abc_label(nullptr);
    CodeItem *c = abc_pushtrue(label);
    c = abc_iftrue(c, label);
    c = abc_getproperty(c, "a::b");
    c = abc_pushstring(c, "s");
    c = abc_pushdouble(c, 2.5);
    // A nop is accepted as a branch target just as a label is. Other instructions are not, as
    // TargetsOutsideTheListFailTheCopy shows with a pushtrue.
    CodeItem *nop = abc_nop(c);
    c = abc_jump(nop, nullptr); // a branch to the end of the code
    c = abc_jump(c, nop);
    CodeItem *src = c;

    CodeItem *copy = code_dup(src);
    ASSERT_TRUE(copy);
    EXPECT_EQ(names(copy), names(src));
    std::vector<CodeItem *> a, b;
    for (CodeItem *x = code_start(src); x; x = x->next)
        a.push_back(x);
    for (CodeItem *x = code_start(copy); x; x = x->next)
        b.push_back(x);
    ASSERT_EQ(a.size(), b.size());
    // The items are numbered from the label at 0, so the iftrue is 2, the nop 6 and the two jumps
    // 7 and 8. Each branch has to lead to the item of the same number in the copy. A null branch
    // stays null.
    EXPECT_EQ(b[2]->branch, b[0]);
    EXPECT_EQ(b[7]->branch, nullptr);
    EXPECT_EQ(b[8]->branch, b[6]);
    // Name, string and double belong to their items. If the copy shared them, the two code_free
    // calls below would free them twice.
    for (int i : {3, 4, 5})
        EXPECT_NE(a[static_cast<size_t>(i)]->data[0], b[static_cast<size_t>(i)]->data[0]);
    EXPECT_TRUE(
        multiname_equals(static_cast<Multiname *>(a[3]->data[0]), static_cast<Multiname *>(b[3]->data[0])));
    EXPECT_EQ(*static_cast<double *>(b[5]->data[0]), 2.5);
    // The source is unchanged.
    EXPECT_EQ(a[2]->branch, a[0]);
    code_free(copy);
    code_free(src);
    EXPECT_EQ(code_dup(nullptr), nullptr);
}

TEST(CodeDup, LookupswitchTablesAreCopiedWithTheirTargets)
{
    // A copied lookupswitch had no table, which the analysis and the writer
    // then read.
    CodeItem *start = abc_getlocal_1(nullptr);
    // The table needs labels that come later in the list, so the switch is made without one and
    // gets it once they exist.
    CodeItem *sw = abc_lookupswitch(start, nullptr);
    CodeItem *l0 = abc_label(sw);
    CodeItem *l1 = abc_label(abc_returnvoid(l0));
    CodeItem *ld = abc_label(abc_returnvoid(l1));
    CodeItem *end = abc_returnvoid(ld);
    sw->data[0] = table_of(ld, {l0, l1, nullptr});

    CodeItem *copy = code_dup(end);
    ASSERT_TRUE(copy);
    CodeItem *csw = code_start(copy)->next;
    const LookupSwitch *t = static_cast<LookupSwitch *>(csw->data[0]);
    ASSERT_TRUE(t);
    EXPECT_NE(t, sw->data[0]);
    // Each label is followed by a returnvoid, so the next label is always two items on.
    CodeItem *cl0 = csw->next;
    CodeItem *cl1 = cl0->next->next;
    CodeItem *cld = cl1->next->next;
    EXPECT_EQ(t->def, cld);
    ASSERT_EQ(list_length_(t->targets), 3);
    EXPECT_EQ(t->targets->entry, cl0);
    EXPECT_EQ(t->targets->next->entry, cl1);
    // A null target is kept as null and does not count as one that can't be found.
    EXPECT_EQ(t->targets->next->next->entry, nullptr);
    // The source table still points at the source.
    EXPECT_EQ(static_cast<LookupSwitch *>(sw->data[0])->def, ld);
    code_free(copy);
    code_free(end);
}

TEST(CodeDup, TargetsOutsideTheListFailTheCopy)
{
    struct Case {
        const char *what;
        std::function<CodeItem *(CodeItem *outside)> build;
    } cases[] = {
        {"branch to another list", [](CodeItem *o) { return abc_iffalse(abc_pushtrue(nullptr), o); }},
        {"branch to an item that is no label",
         [](CodeItem *) {
             // The target is in the same list here, so only its kind is wrong: a pushtrue is no
             // place to branch to.
             CodeItem *p = abc_pushtrue(nullptr);
             return abc_iftrue(abc_pushfalse(p), p);
         }},
        {"lookupswitch case elsewhere",
         [](CodeItem *o) {
             CodeItem *l = abc_label(nullptr);
             CodeItem *s = abc_lookupswitch(abc_pushbyte(l, 0), nullptr);
             s->data[0] = table_of(l, {o});
             return s;
         }},
        {"lookupswitch default elsewhere",
         [](CodeItem *o) {
             CodeItem *l = abc_label(nullptr);
             CodeItem *s = abc_lookupswitch(abc_pushbyte(l, 0), nullptr);
             s->data[0] = table_of(o, {l});
             return s;
         }},
    };
    CodeItem *outside = abc_label(nullptr);
    for (const Case &c : cases) {
        CodeItem *src = c.build(outside);
        std::string before = names(src);
        testing::internal::CaptureStderr();
        // A failed copy returns null and leaves the source complete, so the caller still has to
        // free it. The shared outside label is not freed with it and serves every case.
        EXPECT_EQ(code_dup(src), nullptr) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Can't find branch target in code_dup\n")
            << c.what;
        EXPECT_EQ(names(src), before);
        code_free(src);
    }
    code_free(outside);
}

TEST(CutLastPush, DropsTheValueOfTheLastInstruction)
{
    // The last value is removed if making it had no effect, and otherwise dropped with a pop. Pure
    // pushes vanish. A pure unary vanishes and the search goes on with its operand, so nop
    // pushdouble negate leaves nop. Calls turn into their void forms. Stack-neutral items at the
    // end are stepped over and kept, so the pop lands directly behind the add in "add pop kill
    // debugline".
    struct Case {
        const char *what;
        std::function<CodeItem *()> build;
        std::string after;
    } cases[] = {
        {"binary operation", [] { return abc_add(abc_pushbyte(abc_pushbyte(nullptr, 1), 2)); },
         "pushbyte pushbyte add pop"},
        {"pure unary over a local", [] { return abc_convert_i(abc_getlocal_1(nullptr)); }, ""},
        {"lone unary: its operand comes from before", [] { return abc_not(nullptr); }, "pop"},
        // "Math;" as a statement: a lone pop underflows the stack.
        {"lone pure push", [] { return abc_getlex(nullptr, "Math"); }, ""},
        {"pure push after code", [] { return abc_pushbyte(abc_pushbyte(nullptr, 1), 2); }, "pushbyte"},
        {"unary over a pure push", [] { return abc_negate(abc_pushdouble(abc_nop(nullptr), 1)); }, "nop"},
        {"unary over an operation", [] { return abc_not(abc_add(nullptr)); }, "add pop"},
        {"pure unary slot read", [] { return abc_getslot(abc_getlocal_0(nullptr), 1); }, ""},
        {"property read", [] { return abc_getproperty(abc_getlocal_0(nullptr), "x"); },
         "getlocal_0 getproperty pop"},
        {"call", [] { return abc_callproperty(abc_getlocal_0(nullptr), "f", 0); }, "getlocal_0 callpropvoid"},
        {"super call", [] { return abc_callsuper(abc_getlocal_0(nullptr), "f", 0); },
         "getlocal_0 callsupervoid"},
        {"register", [] { return abc_getlocal(nullptr, 4); }, ""},
        {"empty object", [] { return abc_newobject(nullptr, 0); }, ""},
        {"empty array", [] { return abc_newarray(nullptr, 0); }, ""},
        {"object with members",
         [] { return abc_newobject(abc_pushbyte(abc_pushstring(nullptr, "a"), 1), 1); },
         "pushstring pushbyte newobject pop"},
        {"stack-neutral items stay last", [] { return abc_kill(abc_pushtrue(nullptr), 3); }, "kill"},
        {"several stack-neutral items", [] { return abc_debugline(abc_kill(abc_add(nullptr), 1), 5); },
         "add pop kill debugline"},
        {"stack-neutral item in the middle", [] { return abc_not(abc_kill(abc_getlocal_1(nullptr), 2)); },
         "kill"},
        {"lone stack-neutral item", [] { return abc_kill(nullptr, 1); }, "kill pop"},
        {"label is no stack-neutral item", [] { return abc_label(abc_pushtrue(nullptr)); },
         "pushtrue label pop"},
        {"dup", [] { return abc_dup(abc_getlocal_0(nullptr)); }, "getlocal_0 dup pop"},
    };
    for (const Case &c : cases) {
        CodeItem *code = cut_last_push(c.build());
        EXPECT_EQ(names(code), c.after) << c.what;
        // The result has to be the tail so that more code can be appended to it. It is null when
        // nothing remains.
        EXPECT_TRUE(!code || !code->next) << c.what;
        code_free(code);
    }

    // The call keeps its operands.
    CodeItem *call = abc_callproperty(nullptr, "a::f", 2);
    void *name = call->data[0];
    // The opcode is changed in place. The same item comes back with its name pointer and its
    // argument count of 2, so nothing has to be copied or freed.
    EXPECT_EQ(cut_last_push(call), call);
    EXPECT_EQ(call->opcode, OPCODE_callpropvoid);
    EXPECT_EQ(call->data[0], name);
    EXPECT_EQ(code_operand_int(call, 1), 2);
    code_free(call);
}
