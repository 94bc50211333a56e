/*
 * Checks the text that the code listing prints for instruction chains built in memory. Most tests
 * build a chain, print it through a helper into a string and compare it with the exact expected
 * lines: item number, verdict mark, stack and scope heights, opcode and operands. Others cover try
 * and catch markers, an opcode that cannot be parsed, the printers that write to standard output
 * and the assertion on broken links. Standard error is captured around listings of faulty code, to
 * check it or keep it out of the test output.
 */
#include "as3/abc/listing.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "abctest.h"
#include "base/mem.h"

using namespace abctest;

namespace
{

// What code_dump2 returned, with all it wrote.
struct Listed {
    int result;
    std::string text;
};

// Prints into a memory stream, so that a test can compare the whole listing as a string.
Listed listing(CodeItem *code, List *exceptions = nullptr, const char *prefix = "")
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *fo = open_memstream(&buf, &size);
    Listed l;
    l.result = code_dump2(code, exceptions, nullptr, prefix, fo);
    // Closing the stream is what makes buf and size final, so it must come before they are read.
    // The buffer is then the caller's to free.
    fclose(fo);
    l.text.assign(buf, size);
    free(buf);
    return l;
}

} // namespace

TEST(CodeListing, LinesWithTheVerdictAndHeights)
{
    // The chain is held by its last item, yet the listing starts at the first.
    CodePtr code(abc_returnvoid(abc_pushscope(abc_getlocal_0(nullptr))));
    Listed l = listing(code.get());
    EXPECT_EQ(l.result, 1);
    // The heights are those before the instruction runs: getlocal_0 starts at 0:0 and leaves one
    // value, so pushscope shows 1:0, and moving that value to the scope stack gives returnvoid
    // 0:1.
    EXPECT_EQ(l.text, "00000) + 0:0 getlocal_0 \n"
                      "00001) + 1:0 pushscope \n"
                      "00002) + 0:1 returnvoid \n");

    // After a return, without a label, nothing reaches the next item; an
    // underflow is marked as an error.
    CodePtr dead(abc_pop(abc_returnvoid(nullptr)));
    // pop on an empty stack takes the height from 0 to -1, so both this item and the next are
    // marked E.
    CodePtr under(abc_returnvoid(abc_pop(nullptr)));
    testing::internal::CaptureStderr();
    EXPECT_EQ(listing(dead.get(), nullptr, "  ").text, "  00000) + 0:0 returnvoid \n  00001) | 0:0 pop \n");
    // A null prefix is printed as the text NULL before every line.
    EXPECT_EQ(listing(under.get(), nullptr, nullptr).text,
              "NULL00000) E 0:0 pop \nNULL00001) E -1:0 returnvoid \n");
    testing::internal::GetCapturedStderr();

    // Without an analysis (a branch without target) the heights are unknown.
    CodePtr broken(abc_returnvoid(abc_jump(abc_nop(nullptr), nullptr)));
    testing::internal::CaptureStderr();
    l = listing(broken.get());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(l.result, 1);
    // The missing target prints as (nil), and the call still returns 1 with every item listed.
    EXPECT_EQ(l.text, "00000) ? ?:? nop \n00001) ? ?:? jump (nil)\n00002) ? ?:? returnvoid \n");
}

TEST(CodeListing, Operands)
{
    FilePtr file(abc_file_new());
    AbcMethod *m = abc_method_new(file.get(), nullptr, 1);
    // The numbers are set by hand, so the expected texts do not depend on the order in which the
    // file registered its entries.
    m->index = 3;
    m->name = strdup("run");
    AbcMethod *nameless = abc_method_new(file.get(), nullptr, 0);
    nameless->index = 1;
    AbcClass *cls = abc_class_new2(file.get(), "p::C", nullptr);
    cls->index = 4;
    NamespacePtr ns(namespace_new_private("q"));
    // A lone label that every case is appended to. It is item 0, so branches to it print as ->0.
    CodeItem *target = abc_label(nullptr);

    // build appends one instruction to the item it gets and returns it; text is how that
    // instruction must print. The value 200 is expected as -56 because pushbyte shows a signed
    // byte: 200 - 256.
    struct Case {
        std::function<CodeItem *(CodeItem *)> build;
        const char *text;
    } cases[] = {
        {[](CodeItem *c) { return abc_pushbyte(c, -1); }, "pushbyte -1"},
        {[](CodeItem *c) { return abc_pushbyte(c, 200); }, "pushbyte -56"},
        {[](CodeItem *c) { return abc_pushint(c, -7); }, "pushint -7"},
        {[](CodeItem *c) { return abc_pushuint(c, 9); }, "pushuint 9"},
        {[](CodeItem *c) { return abc_pushshort(c, 300); }, "pushshort 300"},
        {[](CodeItem *c) { return abc_pushdouble(c, 0.25); }, "pushdouble 0.250000"},
        {[](CodeItem *c) { return abc_pushstring(c, "a\nb\"\xe9"); }, "pushstring \"a\\0ab\"\\e9\""},
        {[&ns](CodeItem *c) { return abc_pushnamespace(c, ns.get()); }, "pushnamespace [private]q"},
        {[](CodeItem *c) { return abc_callproperty(c, "::f", 2); }, "callproperty <q>[public]::f, 2 params"},
        {[](CodeItem *c) { return abc_getlocal(c, 5); }, "getlocal r5"},
        {[](CodeItem *c) { return abc_hasnext2(c, 1, 2); }, "hasnext2 r1, r2"},
        {[&m](CodeItem *c) { return abc_newfunction(c, m); }, "newfunction [method 00000003 run]"},
        {[&nameless](CodeItem *c) { return abc_callmethod(c, nameless, 0); },
         "callmethod [method 00000001 NULL], 0 params"},
        {[&m](CodeItem *c) { return abc_callstatic(c, m->body, 1); }, "callstatic [methodbody], 1 params"},
        {[&cls](CodeItem *c) { return abc_newclass(c, cls); },
         "newclass [classinfo 00000004 <q>[public]p::C]"},
        {[target](CodeItem *c) { return abc_iftrue(c, target); }, "iftrue ->0"},
        {[target](CodeItem *c) {
             // One good and one null target: the null one prints as a zero address instead of an
             // item number.
             return abc_lookupswitch(c, table_of(target, {target, nullptr}));
         },
         "lookupswitch [default->0,->0,->00000000]"},
        {[](CodeItem *c) {
             CodeItem *d = abc_debug(c);
             d->data[0] = strdup("x");
             // The register number sits in the pointer slot itself, not behind it.
             d->data[1] = reinterpret_cast<void *>(intptr_t{3});
             return d;
         },
         "debug [register 03=x]"},
        // Null operands print as NULL instead of breaking the listing.
        {[](CodeItem *c) { return abc_debug(c); }, "debug [register 00=NULL]"},
        {[](CodeItem *c) { return abc_newclass(c, nullptr); }, "newclass [classinfo 00000000 NULL]"},
        {[](CodeItem *c) { return abc_newfunction(c, nullptr); }, "newfunction [method 00000000 NULL]"},
        {[](CodeItem *c) { return abc_lookupswitch(c, nullptr); }, "lookupswitch NULL"},
        {[](CodeItem *c) { return abc_getlex2(c, nullptr); }, "getlex NULL"},
        {[](CodeItem *c) { return abc_pushstring2(c, nullptr); }, "pushstring \"NULL\""},
    };
    for (const Case &c : cases) {
        CodeItem *code = c.build(target);
        // Many cases run on an empty stack, so messages about the heights may appear; just the
        // operand text matters here.
        testing::internal::CaptureStderr();
        Listed l = listing(code);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(l.result, 1) << c.text;
        std::string line = l.text.substr(l.text.find('\n') + 1); // after the label
        // From the colon in "0:0 " it is three characters to the opcode. This holds because the
        // heights after a lone label are single digits.
        line = line.substr(line.find(':') + 3);                  // after "00001) + 0:0 "
        EXPECT_EQ(line, std::string(c.text) + "\n") << l.text;
        // Removes the instruction again, so that the next case also starts from the label alone.
        code_cut(target->next);
    }
    code_free(target);
}

// The first range runs from item 0 to item 2 with its handler at 4; the second opens at item 2 and
// has neither end nor handler, so it prints just its TRY line. The handler starts at height 1:0
// because the caught value is on the stack.
TEST(CodeListing, ExceptionMarkers)
{
    CodeItem *from = abc_label(nullptr);
    CodeItem *to = abc_label(abc_pushnull(from));
    CodeItem *target = abc_label(abc_returnvoid(to));
    CodePtr code(abc_returnvoid(abc_pop(target)));
    AbcException caught = {from, to, target, multiname_fromstring("Error"), multiname_fromstring("e")};
    AbcException open = {to, nullptr, nullptr, nullptr, nullptr};
    List *exceptions = nullptr;
    list_append_(&exceptions, &caught);
    list_append_(&exceptions, &open);
    Listed l = listing(code.get(), exceptions, "> ");
    EXPECT_EQ(l.text, "> "
                      "   TRY {\n"
                      "> 00000) + 0:0 label \n"
                      "> 00001) + 0:0 pushnull \n"
                      ">    TRY {\n"
                      "> 00002) + 1:0 label \n"
                      ">    } // END TRY (HANDLER: 4)\n"
                      "> 00003) + 1:0 returnvoid \n"
                      ">    CATCH(<q>[public]::Error <q>[public]::e)\n"
                      "> 00004) + 1:0 label \n"
                      "> 00005) + 1:0 pop \n"
                      "> 00006) + 0:0 returnvoid \n");
    // The exceptions are local variables, so only the list is freed, and their two names are
    // destroyed by hand.
    list_free_(&exceptions);
    multiname_destroy(caught.exc_type);
    multiname_destroy(caught.var_name);

    // The reverse case: an end without a start or handler. Item 6, reached through the handler
    // before, is now marked | as unreachable.
    AbcException nothing = {nullptr, code.get(), nullptr, nullptr, nullptr};
    List *one = nullptr;
    list_append_(&one, &nothing);
    l = listing(code.get(), one);
    EXPECT_NE(l.text.find("00006) | 0:0 returnvoid \n   } // END TRY (HANDLER: 00000000)\n"),
              std::string::npos)
        << l.text;
    list_free_(&one);
}

// The listing stops at the opcode it does not know: the result is 0, the nop before it is printed
// without heights and the nop after it is missing.
TEST(CodeListing, UnknownOpcodeEndsTheListing)
{
    CodeItem *c = abc_nop(nullptr);
    CodePtr code(abc_nop(add_opcode(c, 0x01)));
    testing::internal::CaptureStderr();
    Listed l = listing(code.get());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(l.result, 0);
    // The message is 23 characters long with its newline; comparing just the end ignores anything
    // written earlier.
    EXPECT_EQ(err.substr(err.size() - 23), "Can't parse opcode 01.\n");
    EXPECT_EQ(l.text, "00000) ? ?:? nop \n");
}

TEST(CodeListing, PrintersOnStandardOutput)
{
    CodePtr code(abc_returnvoid(abc_getlocal_0(nullptr)));
    testing::internal::CaptureStdout();
    EXPECT_EQ(code_dump(code.get()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "00000) + 0:0 getlocal_0 \n00001) + 1:0 returnvoid \n");

    CodeStats stats = {3, 4, 5, 0};
    testing::internal::CaptureStdout();
    codestats_print(&stats);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "max_stack: 3\nlocal_count: 4\nscope_depth: 5\n");

    LookupSwitch *t = table_of(nullptr, {code.get()});
    testing::internal::CaptureStdout();
    lookupswitch_print(t);
    lookupswitch_print(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    // The target prints as an address that changes from run to run, so the comparison stops at 0x.
    EXPECT_EQ(out.rfind("default: (nil)\ntarget: 0x", 0), 0u) << out;
    EXPECT_EQ(out.substr(out.size() - 5), "NULL\n");
    // No instruction holds this table, so the test frees its list and then the table; the target
    // item belongs to code.
    list_free_(&t->targets);
    free(t);
}

TEST(CodeListingDeathTest, BrokenLinks)
{
    CodeItem *a = abc_nop(nullptr);
    CodeItem *b = abc_nop(a);
    CodeItem *stray = abc_nop(nullptr);
    // a->next still leads to b, but b no longer leads back to a, which the walk asserts.
    b->prev = stray;
    EXPECT_DEATH(code_dump(a), "cc->next->prev == cc");
    // The death test ran in a child process, so the link is still broken here and must be restored
    // before the chain is freed from b.
    b->prev = a;
    code_free(b);
    code_free(stray);
}
