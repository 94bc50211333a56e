/*
 * Checks the opcode table and the emitters that build code lists from it. The table tests pin the
 * row order, the lookup by opcode and the agreement of operand letters, stack effects and flags
 * within a row. The emitter tests then build doubly linked items, where each call inserts behind
 * the item it is given and returns the new one, and a null item starts a new list. Operands are
 * either plain words, borrowed pointers or copies owned by the item, which decides what code_free
 * may release.
 */
#include "as3/abc/opcodes.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "abctest.h"

using namespace abctest;

// The 149 rows are 143 sorted by name (0 to 142), applytype at 143 and the internal ones at 144 to
// 148. A new instruction shifts these bounds, so the numbers here must move with it.
TEST(OpcodeTable, RowsAndLookup)
{
    // Must stop the test on a mismatch, because the fixed indices below assume this exact size.
    ASSERT_EQ(OPCODE_ROWS, 149);
    // The instructions come sorted by name, then applytype and the five
    // internal instructions.
    for (int i = 1; i < 143; i++)
        EXPECT_LT(strcmp(opcodes[i - 1].name, opcodes[i].name), 0) << opcodes[i].name;
    EXPECT_STREQ(opcodes[0].name, "add");
    EXPECT_STREQ(opcodes[142].name, "urshift");
    EXPECT_STREQ(opcodes[143].name, "applytype");
    std::set<int> bytes;
    for (int i = 0; i < OPCODE_ROWS; i++) {
        const OpcodeInfo &row = opcodes[i];
        // insert reports false in second when the byte was already there, which catches two rows
        // sharing an opcode.
        EXPECT_TRUE(bytes.insert(row.opcode).second) << row.name;
        EXPECT_EQ(opcode_get_info(row.opcode), &row);
        EXPECT_EQ((row.flags & OP_INTERNAL) != 0, i >= 144) << row.name;
        EXPECT_EQ((row.opcode >= 0xfb), i >= 144) << row.name;
    }
    // Two unassigned bytes, then one value on either side of the byte range: the lookup must
    // answer null instead of reading outside its table.
    EXPECT_EQ(opcode_get_info(0x01), nullptr);
    EXPECT_EQ(opcode_get_info(0xf4), nullptr);
    EXPECT_EQ(opcode_get_info(-1), nullptr);
    EXPECT_EQ(opcode_get_info(256), nullptr);
}

// The operand letters and the flags describe the same instruction twice, so a row edited in one
// place only is caught here.
TEST(OpcodeTable, RowsAgreeWithTheirFlags)
{
    // What the analysis, the writer and the code lists rely on.
    for (const OpcodeInfo &row : opcodes) {
        SCOPED_TRACE(row.name);
        std::string letters = row.params;
        EXPECT_LE(letters.size(), 2u);
        // Pops are stored as negative numbers, so code can add them to the stack depth.
        EXPECT_LE(row.pops, 0);
        if (row.flags & (OP_STACK_ARGS | OP_STACK_PAIRS)) {
            // With a variable number of stack operands the fixed pops are not enough; the count
            // comes from the 'n' operand. callpropvoid pops 1 plus its n arguments.
            EXPECT_NE(letters.find('n'), std::string::npos);
        }
        if (row.flags & OP_RUNTIME_NAME) {
            // Indexing an empty std::string at 0 yields a NUL character, so a row without operands
            // fails here cleanly.
            EXPECT_EQ(letters[0], '2');
        }
        if (row.flags & OP_REGISTER && letters.find('r') == std::string::npos) {
            // These short forms carry the register number in the opcode itself and so need no 'r'
            // operand.
            EXPECT_TRUE(row.opcode >= 0xd0 && row.opcode <= 0xd7);
        }
        // Compares both directions: a jump operand without a branch flag fails, and so does a
        // branch flag without the operand.
        EXPECT_EQ(letters == "j", (row.flags & (OP_BRANCH | OP_JUMP)) != 0);
        EXPECT_EQ(letters == "S", (row.flags & OP_LOOKUPSWITCH) != 0);
    }
    // Rows a compiler leans on.
    struct Case {
        int opcode;
        const char *params;
        int pops, pushes, scope, flags;
    } cases[] = {
        {OPCODE_callstatic, "in", -1, 1, 0, 0x0002},
        {OPCODE_getscopeobject, "u", 0, 1, 0, 0},
        {OPCODE_hasnext2, "rr", 0, 1, 0, 0x0001},
        {OPCODE_debug, "D", 0, 0, 0, 0},
        {OPCODE_newobject, "n", 0, 1, 0, 0x0800},
        {OPCODE_pushscope, "", -1, 0, 1, 0},
        {OPCODE_popscope, "", 0, 0, -1, 0},
        {OPCODE_callpropvoid, "2n", -1, 0, 0, 0x0006},
        {OPCODE___rethrow__, "", 0, 0, 0, 0x8020},
        {OPCODE___break__, "s", 0, 0, 0, 0x8010},
        {OPCODE___pushpackage__, "s", 0, 1, 0, 0x8000},
        {OPCODE_applytype, "n", -1, 1, 0, 0x0002},
    };
    for (const Case &c : cases) {
        const OpcodeInfo *row = opcode_get_info(c.opcode);
        ASSERT_TRUE(row);
        EXPECT_STREQ(row->params, c.params) << row->name;
        EXPECT_EQ(row->pops, c.pops) << row->name;
        EXPECT_EQ(row->pushes, c.pushes) << row->name;
        EXPECT_EQ(row->scope, c.scope) << row->name;
        EXPECT_EQ(row->flags, c.flags) << row->name;
    }
}

// Inserting twice behind a puts the later item first: pushscope goes in, then returnvoid lands
// between a and pushscope. Passing the newest item along is what keeps code in written order.
TEST(Emitters, InsertDirectlyBehindTheGivenItem)
{
    CodeItem *a = abc_getlocal_0(nullptr);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(a->prev, nullptr);
    EXPECT_EQ(a->opcode, 0xd0);
    CodeItem *b = abc_pushscope(a);
    CodeItem *c = abc_returnvoid(a);
    // The listing starts at getlocal_0 although b is the last item, so names walks back to the
    // head first.
    EXPECT_EQ(names(b), "getlocal_0 returnvoid pushscope");
    EXPECT_EQ(c->prev, a);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(b->prev, c);
    code_free(b);
}

TEST(Emitters, OperandWords)
{
    CodeItem *target = abc_label(nullptr);
    // These records stay on the stack. The items hold their bare addresses, so code_free must
    // leave them alone.
    AbcMethod method = {};
    AbcClass cls = {};
    AbcMethodBody body = {};
    struct Case {
        CodeItem *c;
        int opcode;
        intptr_t word0, word1;
    } cases[] = {
        {abc_pushbyte(nullptr, -3), OPCODE_pushbyte, -3, 0},
        {abc_pushint(nullptr, -70000), OPCODE_pushint, -70000, 0},
        {abc_pushuint(nullptr, 4294967295u), OPCODE_pushuint, static_cast<intptr_t>(4294967295u), 0},
        {abc_getlocal(nullptr, 7), OPCODE_getlocal, 7, 0},
        {abc_hasnext2(nullptr, 2, 5), OPCODE_hasnext2, 2, 5},
        {abc_newfunction(nullptr, &method), OPCODE_newfunction, reinterpret_cast<intptr_t>(&method), 0},
        {abc_newclass(nullptr, &cls), OPCODE_newclass, reinterpret_cast<intptr_t>(&cls), 0},
        {abc_callstatic(nullptr, &body, 2), OPCODE_callstatic, reinterpret_cast<intptr_t>(&body), 2},
        {abc_callmethod(nullptr, &method, 1), OPCODE_callmethod, reinterpret_cast<intptr_t>(&method), 1},
        {abc_applytype(nullptr, 1), OPCODE_applytype, 1, 0},
        {abc_debug(nullptr), OPCODE_debug, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.c->opcode, c.opcode);
        EXPECT_EQ(code_operand_int(c.c, 0), c.word0) << static_cast<int>(c.opcode);
        EXPECT_EQ(code_operand_int(c.c, 1), c.word1) << static_cast<int>(c.opcode);
        code_free(c.c);
    }

    CodeItem *branch = abc_iftrue(target, target);
    EXPECT_EQ(branch->branch, target);
    // The target is kept in the branch field, not in an operand word.
    EXPECT_EQ(branch->data[0], nullptr);
    // A jump may be built before its target is known, and then has a null branch.
    CodeItem *later = abc_jump(branch, nullptr);
    EXPECT_EQ(later->branch, nullptr);
    code_free(later);

    CodeItem *d = abc_pushdouble(nullptr, -0.0);
    // A double is reached through a pointer in the operand word, unlike the integers above, which
    // are stored in the word itself.
    EXPECT_TRUE(std::signbit(*static_cast<double *>(d->data[0])));
    code_free(d);
}

// Text forms parse their argument and record forms copy theirs. Both must give equal operands that
// no two items share, or freeing the list would release one twice.
TEST(Emitters, TextAndRecordFormsMakeEqualDistinctOperands)
{
    MultinamePtr sprite(multiname_fromstring("flash.display::Sprite"));
    CodeItem *a = abc_getproperty(nullptr, "flash.display::Sprite");
    CodeItem *b = abc_getproperty2(a, sprite.get());
    EXPECT_TRUE(multiname_equals(static_cast<Multiname *>(a->data[0]), static_cast<Multiname *>(b->data[0])));
    EXPECT_NE(b->data[0], sprite.get());
    EXPECT_NE(a->data[0], b->data[0]);

    CodeItem *c = abc_callproperty(b, "[package]::trace", 1);
    CodeItem *d = abc_callpropvoid2(c, sprite.get(), 3);
    // Word 0 is the name, so the argument count sits in word 1.
    EXPECT_EQ(code_operand_int(c, 1), 1);
    EXPECT_EQ(code_operand_int(d, 1), 3);

    CountedString bytes = {"a\0b", 3};
    CodeItem *e = abc_pushstring2(d, &bytes);
    CodeItem *f = abc_pushstring(e, "text");
    const CountedString *s = static_cast<CountedString *>(e->data[0]);
    ASSERT_EQ(s->len, 3);
    EXPECT_NE(s->str, bytes.str);
    EXPECT_EQ(std::memcmp(s->str, "a\0b", 3), 0);
    EXPECT_EQ(static_cast<CountedString *>(f->data[0])->len, 4);

    NamespacePtr ns(namespace_new_private("p"));
    CodeItem *g = abc_pushnamespace(f, ns.get());
    EXPECT_NE(g->data[0], ns.get());
    EXPECT_TRUE(namespace_equals(static_cast<Namespace *>(g->data[0]), ns.get()));

    CodeItem *h = abc___break__(g, "");
    CodeItem *i = abc___fallthrough__2(h, &bytes);
    EXPECT_EQ(names(i),
              "getproperty getproperty callproperty callpropvoid pushstring pushstring pushnamespace "
              "__break__ __fallthrough__");
    code_free(i); // the caller's records stay its own
}
