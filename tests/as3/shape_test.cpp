// Reshaped instruction lists: breaks and continues bound to the loop of
// their label, and the variables of a block given their defaults in front
// and killed behind it and on every way out of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as3/registry.h"
#include "as3/shape.h"
#include "as3/state.h"
#include "tests/as3/program.h"

namespace
{

struct CodeFree {
    void operator()(CodeItem *c) const { code_free(c); }
};

// The instructions of a list, a jump shown with the index of its target.
std::vector<std::string> shown(CodeItem *c)
{
    std::vector<CodeItem *> items;
    for (CodeItem *i = code_start(c); i; i = i->next)
        items.push_back(i);
    std::vector<std::string> out;
    for (CodeItem *i : items) {
        std::string s = program::instruction(i);
        if (i->opcode == OPCODE_jump)
            for (size_t k = 0; k < items.size(); k++)
                if (items[k] == i->branch)
                    s += " ->" + std::to_string(k);
        out.push_back(s);
    }
    return out;
}

} // namespace

// A loop binds the breaks and continues without label and those of its own
// label, the whole label: a label that only begins with another's is a
// label of its own, left for the loop that carries it.
TEST(CodeShape, BreaksAndContinuesFindTheirLoop)
{
    CodeItem *c = abc___break__(nullptr, "");
    c = abc___break__(c, "outer");
    c = abc___break__(c, "out");
    c = abc___break__(c, "outermost");
    c = abc___continue__(c, "outer");
    c = abc___continue__(c, "");
    CodeItem *end = abc_nop(c);
    std::unique_ptr<CodeItem, CodeFree> hold(end);
    breakjumpsto(end, "outer", end);
    continuejumpsto(end, "outer", end);
    EXPECT_EQ(shown(end),
              (std::vector<std::string>{"jump ->6", "jump ->6", "__break__ \"out\"",
                                        "__break__ \"outermost\"", "jump ->6", "jump ->6", "nop"}));
    breakjumpsto(end, "out", code_start(end));
    EXPECT_EQ(shown(end)[2], "jump ->0");
    EXPECT_EQ(shown(end)[3], "__break__ \"outermost\"");
}
