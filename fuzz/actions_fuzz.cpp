// Reads arbitrary bytes as action records, as a DoAction body from a file
// would be read, then walks the list every way the library does: the dump,
// string rewriting, branch patching, writing back and reading again. The
// written bytes must read back to the same list.
#include "fuzz/quiet.h"
#include "swf/actions.h"
#include "swf/tags.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Replaces every other string with a longer or shorter one.
int calls = 0;
const char *rewrite(const char *text)
{
    static std::string out;
    if (calls++ % 2)
        return nullptr;
    out = std::strlen(text) > 3 ? std::string(text, 2) : std::string(text) + "-rewritten";
    return out.c_str();
}

std::string bytes_of(ActionRecord *list)
{
    Tag *t = swf_InsertTag(nullptr, TAG_DOACTION);
    swf_ActionSet(t, list);
    std::string out(reinterpret_cast<const char *>(t->data), t->len);
    swf_DeleteTag(nullptr, t);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Diagnostics of short data go to standard error; the dump to standard
    // output, which a fuzz run does not need.
    Quiet silence;
    Tag *t = swf_InsertTag(nullptr, TAG_DOACTION);
    swf_SetBlock(t, data, static_cast<int>(size));
    swf_SetTagPos(t, 0);
    ActionRecord *list = swf_ActionGet(t);
    swf_DeleteTag(nullptr, t);

    swf_DumpActions(list, "> ");
    std::string first = bytes_of(list);

    // Read back, the written list is the same list.
    Tag *again = swf_InsertTag(nullptr, TAG_DOACTION);
    swf_SetBlock(again, reinterpret_cast<const U8 *>(first.data()), static_cast<int>(first.size()));
    swf_SetTagPos(again, 0);
    ActionRecord *copy = swf_ActionGet(again);
    swf_DeleteTag(nullptr, again);
    if (bytes_of(copy) != first)
        std::abort();
    swf_ActionFree(copy);

    calls = 0;
    swf_ActionEnumerate(list, rewrite, 7);
    int n = 0;
    for (ActionRecord *r = list; r; r = r->next)
        n++;
    int i = 0;
    ActionRecord *branch = nullptr, *target = nullptr;
    for (ActionRecord *r = list; r; r = r->next, i++) {
        if (i == static_cast<int>(size % 7) % n)
            branch = r;
        if (i == static_cast<int>(size % 5) % n)
            target = r;
    }
    action_fixjump(branch, target);
    swf_DumpActions(list, nullptr);
    bytes_of(list);
    swf_ActionFree(list);
    return 0;
}
