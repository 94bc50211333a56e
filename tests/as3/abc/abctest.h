#ifndef TESTS_AS3_ABC_ABCTEST_H
#define TESTS_AS3_ABC_ABCTEST_H

// Helpers of the ABC model tests: owning handles for the model's records,
// tag bytes as hex text, and lists of instructions by name.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "as3/abc/abc.h"
#include "as3/abc/abcwrite.h"
#include "as3/abc/code.h"
#include "as3/abc/flow.h"
#include "as3/abc/names.h"
#include "as3/abc/opcodes.h"
#include "as3/abc/pool.h"
#include "base/mem.h"
#include "swf/tags.h"

namespace abctest
{

struct TagFree {
    void operator()(Tag *t) const { swf_DeleteTag(nullptr, t); }
};
using TagPtr = std::unique_ptr<Tag, TagFree>;

inline TagPtr new_tag(U16 id = 0)
{
    return TagPtr(swf_InsertTag(nullptr, id));
}

struct PoolFree {
    void operator()(ConstantPool *p) const { pool_destroy(p); }
};
using PoolPtr = std::unique_ptr<ConstantPool, PoolFree>;

struct MultinameFree {
    void operator()(Multiname *m) const { multiname_destroy(m); }
};
using MultinamePtr = std::unique_ptr<Multiname, MultinameFree>;

struct NamespaceFree {
    void operator()(Namespace *ns) const { namespace_destroy(ns); }
};
using NamespacePtr = std::unique_ptr<Namespace, NamespaceFree>;

struct ConstantFree {
    void operator()(Constant *c) const { constant_free(c); }
};
using ConstantPtr = std::unique_ptr<Constant, ConstantFree>;

struct FileFree {
    void operator()(AbcFile *f) const { abc_file_free(f); }
};
using FilePtr = std::unique_ptr<AbcFile, FileFree>;

struct CodeFree {
    void operator()(CodeItem *c) const { code_free(c); }
};
using CodePtr = std::unique_ptr<CodeItem, CodeFree>;

// A heap text of the model as a std::string (freed here).
inline std::string take(char *text)
{
    if (!text)
        return "(null)";
    std::string s = text;
    free(text);
    return s;
}

// Bytes from..to of a tag's data as lower-case hex pairs separated by
// blanks ("07 01 01").
inline std::string hex(const U8 *data, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; i++) {
        if (i)
            out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

inline std::string hex(const Tag *t, size_t from = 0)
{
    return from >= t->len ? "" : hex(t->data + from, t->len - from);
}

// A multiname of any kind from its parts (the records are kept).
inline Multiname *multiname_of(int32_t type, Namespace *ns, NamespaceSet *set, const char *name)
{
    Multiname *m = static_cast<Multiname *>(calloc(1, sizeof(Multiname)));
    m->type = type;
    m->ns = ns;
    m->namespace_set = set;
    m->name = name ? strdup(name) : nullptr;
    return m;
}

inline NamespaceSet *set_of(std::initializer_list<std::pair<uint8_t, const char *>> members)
{
    NamespaceSet *set = namespace_set_new();
    for (auto [access, name] : members)
        namespace_set_add(set, namespace_new(access, name));
    return set;
}

// A lookupswitch table with its default and case targets.
inline LookupSwitch *table_of(CodeItem *def, std::initializer_list<CodeItem *> cases)
{
    LookupSwitch *t = static_cast<LookupSwitch *>(jal_calloc(sizeof(LookupSwitch)));
    t->def = def;
    for (CodeItem *c : cases)
        list_append_(&t->targets, c);
    return t;
}

// A metadata entry of the file with one item.
inline void add_metadata(AbcFile *f, const char *name, const char *key, const char *value)
{
    NamedArray *items = array_new1();
    array_append(items, key, strdup(value));
    array_append(f->metadata, name, items);
}

// The instruction names of a list, from its first item, blank-separated.
inline std::string names(CodeItem *code)
{
    std::string out;
    for (CodeItem *c = code_start(code); c; c = c->next) {
        const OpcodeInfo *row = opcode_get_info(c->opcode);
        if (!out.empty())
            out += ' ';
        out += row ? row->name : "?";
    }
    return out;
}

} // namespace abctest

#endif
