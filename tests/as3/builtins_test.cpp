/*
 * Pins the built-in classes, members and package-level names of the registry to exact totals,
 * flags, types and values, and checks the lookups that find them. The fixture starts the registry
 * before each of its tests. The tests that count share one snapshot, gathered on first use by
 * walking the registry's hash tables; the others ask for records by name and compare pointers,
 * because a record's identity matters as much as its contents. A change to the built-in table has
 * to be matched by the totals and breakdowns here. The last test stands outside the fixture and
 * hands the comparison with the listing to a script.
 */
#include "as3/registry.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testutil.h"

namespace
{

// Every built-in record, as the registry holds it after the first
// compilation's start.
struct Table {
    // The snapshot holds bare pointers to the registry's own records and is kept from test to
    // test, so the records have to stay where they are when a later test calls registry_init
    // again.
    std::vector<ClassInfo *> classes;
    std::vector<MemberInfo *> members;
    // Whatever the dictionary holds that is not a class: functions, variables and constants of a
    // package, whose parent is null.
    std::vector<MemberInfo *> globals;
};

// Visits each bucket and follows its chain, so colliding entries are not missed. The result comes
// in hash order, which is why the tests compare totals and maps and never positions.
void add_members(Dict *d, std::vector<MemberInfo *> &out)
{
    for (int i = 0; i < d->hashsize; i++)
        for (DictEntry *e = d->slots[i]; e; e = e->next)
            out.push_back(static_cast<MemberInfo *>(e->data));
}

// Needs a started registry at its first call, since that call fills the snapshot; the fixture's
// SetUp sees to it. A test outside the fixture must not be the first to call this.
const Table &table()
{
    // The lambda runs once, as the initialiser of the static, so the expectation inside it is
    // reported only in the test that happens to call first.
    static Table t = [] {
        Table t;
        Dict *d = builtin_getclasses();
        for (int i = 0; i < d->hashsize; i++)
            for (DictEntry *e = d->slots[i]; e; e = e->next) {
                SlotInfo *s = static_cast<SlotInfo *>(e->data);
                // Key and data must be the same pointer: the dictionary hashes and compares the
                // record itself, not a separate name.
                EXPECT_EQ(e->key, s) << "a record is its own key";
                // The kind has to be read through the common SlotInfo part before the downcast, as
                // classes and members lie in one dictionary.
                if (s->kind == INFOTYPE_CLASS) {
                    ClassInfo *c = static_cast<ClassInfo *>(s);
                    t.classes.push_back(c);
                    add_members(&c->members, t.members);
                    add_members(&c->static_members, t.members);
                } else {
                    t.globals.push_back(static_cast<MemberInfo *>(s));
                }
            }
        // The dictionary is the caller's to destroy. The records gathered from it are used long
        // after this, so only the table and its entries may go here.
        dict_destroy(d);
        return t;
    }();
    return t;
}

// A null type pointer stands for the untyped "*", so the tables below can state it as text like
// any other type.
std::string type_name(const ClassInfo *c)
{
    return c ? c->name : "*";
}

class Builtins : public testing::Test
{
  protected:
    void SetUp() override { registry_init(); }
};

// Gives null both for an unknown name and for a name that belongs to a function or variable, so a
// caller needs only one null check before using class fields.
ClassInfo *find_class(const char *package, const char *name)
{
    SlotInfo *s = registry_find(package, name);
    return s && s->kind == INFOTYPE_CLASS ? static_cast<ClassInfo *>(s) : nullptr;
}

} // namespace

TEST_F(Builtins, ClassesAndTheirFlags)
{
    const Table &t = table();
    ASSERT_EQ(t.classes.size(), 277u);
    std::map<int, int> by_flags;
    std::map<std::string, int> subclasses;
    int with_interfaces = 0;
    for (ClassInfo *c : t.classes) {
        by_flags[c->flags]++;
        EXPECT_EQ(c->access, 0x16) << c->name;
        EXPECT_EQ(c->slot, 0) << c->name;
        EXPECT_EQ(c->subtype, 0) << c->name;
        // Superclasses are tallied by simple name, without the package. Only interfaces and Object
        // itself may lack one.
        if (c->superclass)
            subclasses[c->superclass->name]++;
        else
            EXPECT_TRUE((c->flags & FLAG_INTERFACE) || !strcmp(c->name, "Object")) << c->name;
        // The interfaces array is never null but ends with a null entry, so an empty list is one
        // whose first entry is null.
        with_interfaces += c->interfaces[0] != nullptr;
        for (ClassInfo **i = c->interfaces; *i; i++)
            EXPECT_TRUE((*i)->flags & FLAG_INTERFACE) << c->name << " implements " << (*i)->name;
    }
    // These five counts add up to the 277 classes: 91 + 138 + 29 + 8 + 11. A class added to the
    // table changes the total and one of them.
    EXPECT_EQ(by_flags, (std::map<int, int>{{0x80, 91}, {0x81, 138}, {0x88, 29}, {0x89, 8}, {0x90, 11}}));
    EXPECT_EQ(with_interfaces, 14);
    // The counts sum to 265, which leaves 12 of the 277 records without a superclass: Object and
    // the 11 interfaces, the same 11 that carry the flags 0x90 above.
    EXPECT_EQ(subclasses, (std::map<std::string, int>{{"Object", 166},
                                                      {"Error", 17},
                                                      {"IOError", 1},
                                                      {"EventDispatcher", 25},
                                                      {"DisplayObject", 7},
                                                      {"InteractiveObject", 3},
                                                      {"DisplayObjectContainer", 4},
                                                      {"Sprite", 1},
                                                      {"Event", 15},
                                                      {"ActivityEvent", 1},
                                                      {"TextEvent", 3},
                                                      {"ErrorEvent", 3},
                                                      {"BitmapFilter", 10},
                                                      {"Sample", 2},
                                                      {"LoaderContext", 1},
                                                      {"ContentElement", 3},
                                                      {"TextJustifier", 2},
                                                      {"XMLNode", 1}}));
}

TEST_F(Builtins, MembersByKindNamespaceAndType)
{
    const Table &t = table();
    ASSERT_EQ(t.members.size(), 2157u);
    std::map<std::string, int> kinds, types, as3_by_class, access;
    int proxy = 0, interface_ns = 0;
    for (MemberInfo *m : t.members) {
        // Flags are either 0x80 or 0x82, so the static bit is the only difference between members
        // here. It also decides which of the owner's two dictionaries has to hold the record.
        bool is_static = m->flags & FLAG_STATIC;
        EXPECT_TRUE(m->flags == 0x80 || m->flags == 0x82) << m->name;
        EXPECT_EQ(m->subtype, 0) << m->name;
        EXPECT_EQ(m->slot, 0) << m->name;
        EXPECT_EQ(m->params, nullptr) << m->name;
        kinds[std::string(is_static ? "static " : "") + (m->kind == INFOTYPE_VAR ? "var" : "method")]++;
        types[type_name(m->type)]++;
        ClassInfo *owner = m->parent;
        Dict *table = is_static ? &owner->static_members : &owner->members;
        // Copies just the SlotInfo part into a key at another address. Finding the member with it
        // shows that the dictionary compares contents and not pointers, and that the member's own
        // package and name lead back to it rather than to a namesake.
        SlotInfo key = *m;
        EXPECT_EQ(dict_lookup(table, &key), m) << owner->name << "." << m->name;

        // The order of the cases matters: the known namespaces are taken out first, so the access
        // map receives only what is left and is not 0x16. A member in some unexpected namespace
        // would have access 0x08, land in that map and fail the comparison. An interface's members
        // count only when their namespace is package, colon and name, as in
        // "flash.utils:IDataInput".
        std::string ns = m->package;
        if (ns == AS3_NAMESPACE_URI)
            as3_by_class[owner->name]++;
        else if (ns == FLASH_PROXY_NAMESPACE_URI)
            proxy += !strcmp(owner->name, "Proxy");
        else if (owner->flags & FLAG_INTERFACE)
            interface_ns += ns == std::string(owner->package) + ":" + owner->name;
        else if (m->access != 0x16)
            access[std::string(owner->name) + "." + m->name] = m->access;
        // Access 0x08 and a non-empty namespace go together in both directions: a namespaced
        // member has that access, and a member in "" must have another.
        if (!ns.empty())
            EXPECT_EQ(m->access, 0x08) << owner->name << "." << m->name;
        else
            EXPECT_NE(m->access, 0x08) << owner->name << "." << m->name;
    }
    // 792 + 750 + 532 + 83 gives the 2157 members; 615 of them are static.
    EXPECT_EQ(kinds, (std::map<std::string, int>{
                         {"var", 792}, {"method", 750}, {"static var", 532}, {"static method", 83}}));
    EXPECT_EQ(as3_by_class, (std::map<std::string, int>{{"Array", 18},
                                                        {"Boolean", 2},
                                                        {"Date", 41},
                                                        {"Function", 2},
                                                        {"int", 5},
                                                        {"Namespace", 2},
                                                        {"Number", 5},
                                                        {"Object", 3},
                                                        {"QName", 2},
                                                        {"RegExp", 2},
                                                        {"String", 20},
                                                        {"uint", 5},
                                                        {"XML", 44},
                                                        {"XMLList", 39}}));
    EXPECT_EQ(proxy, 10);
    // IDataInput 17, IDataOutput 14, IEventDispatcher 5, IExternalizable 2,
    // IDynamicPropertyOutput 1, IDynamicPropertyWriter 1.
    EXPECT_EQ(interface_ns, 40);
    // The exceptions to access 0x16 among members in the empty namespace, keyed by class and
    // member so that a failure names the record.
    EXPECT_EQ(access, (std::map<std::string, int>{{"Object.init", 0x17},
                                                  {"TextField.copyRichText", 0x17},
                                                  {"TextField.pasteRichText", 0x17},
                                                  {"ClipboardFormats.AIR_PREFIX", 0x17},
                                                  {"ClipboardFormats.FLASH_PREFIX", 0x17},
                                                  {"ClipboardFormats.REFERENCE_PREFIX", 0x17},
                                                  {"ClipboardFormats.SERIALIZATION_PREFIX", 0x17},
                                                  {"Object._dontEnumPrototype", 0x1a},
                                                  {"Object._setPropertyIsEnumerable", 0x1a}}));

    // Only the frequent types are stated. They cover 1983 of the 2157 members; the other 174 are
    // spread over types that are not checked by count.
    std::map<std::string, int> stated = {
        {"String", 579}, {"Number", 300}, {"void", 293},     {"Boolean", 214}, {"uint", 174},
        {"int", 168},    {"*", 52},       {"Array", 47},     {"Object", 41},   {"DisplayObject", 25},
        {"Event", 23},   {"XMLList", 21}, {"Rectangle", 16}, {"Point", 15},    {"XML", 15},
    };
    // Indexing the map gives 0 for a type that never occurred, so a missing type fails as a wrong
    // count instead of needing a check of its own.
    for (const auto &[type, count] : stated)
        EXPECT_EQ(types[type], count) << type;
    // "null" is the name of the registry's null class. A member without a type has to hold a null
    // pointer, shown as "*", and not that record.
    EXPECT_EQ(types.count("null"), 0u);
}

TEST_F(Builtins, TellingRows)
{
    // One hand-picked member for each combination worth telling apart: variable or method, static
    // or not, and the public, AS3, proxy and interface namespaces. The empty ns is the public one.
    struct Row {
        const char *package, *cls, *member;
        uint8_t kind;
        bool is_static;
        const char *ns;
        uint8_t access;
        const char *type;
    } rows[] = {
        {"flash.events", "MouseEvent", "localY", INFOTYPE_VAR, false, "", 0x16, "Number"},
        {"flash.events", "MouseEvent", "updateAfterEvent", INFOTYPE_METHOD, false, "", 0x16, "void"},
        {"flash.events", "MouseEvent", "ROLL_OVER", INFOTYPE_VAR, true, "", 0x16, "String"},
        {"", "Math", "PI", INFOTYPE_VAR, true, "", 0x16, "Number"},
        {"", "Math", "max", INFOTYPE_METHOD, true, "", 0x16, "Number"},
        {"", "int", "MAX_VALUE", INFOTYPE_VAR, true, "", 0x16, "int"},
        {"", "String", "length", INFOTYPE_VAR, false, "", 0x16, "int"},
        {"", "String", "fromCharCode", INFOTYPE_METHOD, true, AS3_NAMESPACE_URI, 0x08, "String"},
        {"", "Array", "length", INFOTYPE_VAR, false, "", 0x16, "uint"},
        {"", "Array", "push", INFOTYPE_METHOD, false, AS3_NAMESPACE_URI, 0x08, "uint"},
        {"", "Object", "hasOwnProperty", INFOTYPE_METHOD, false, AS3_NAMESPACE_URI, 0x08, "Boolean"},
        {"", "XML", "children", INFOTYPE_METHOD, false, AS3_NAMESPACE_URI, 0x08, "XMLList"},
        {"flash.display", "DisplayObject", "x", INFOTYPE_VAR, false, "", 0x16, "Number"},
        {"flash.display", "DisplayObjectContainer", "addChild", INFOTYPE_METHOD, false, "", 0x16,
         "DisplayObject"},
        {"flash.display", "Sprite", "graphics", INFOTYPE_VAR, false, "", 0x16, "Graphics"},
        {"flash.display", "MovieClip", "gotoAndPlay", INFOTYPE_METHOD, false, "", 0x16, "void"},
        {"flash.events", "Event", "target", INFOTYPE_VAR, false, "", 0x16, "Object"},
        {"flash.events", "IEventDispatcher", "addEventListener", INFOTYPE_METHOD, false,
         "flash.events:IEventDispatcher", 0x08, "void"},
        {"flash.utils", "IDataInput", "readInt", INFOTYPE_METHOD, false, "flash.utils:IDataInput", 0x08,
         "int"},
        {"flash.utils", "Proxy", "getProperty", INFOTYPE_METHOD, false, FLASH_PROXY_NAMESPACE_URI, 0x08, "*"},
        {"", "Object", "init", INFOTYPE_METHOD, true, "", 0x17, "*"},
        {"", "Object", "_setPropertyIsEnumerable", INFOTYPE_METHOD, true, "", 0x1a, "void"},
    };
    for (const Row &r : rows) {
        ClassInfo *c = find_class(r.package, r.cls);
        ASSERT_NE(c, nullptr) << r.cls;
        // The 0 keeps the search to the class itself, so a row fails if the member is only
        // inherited; the parent check below confirms the owner.
        MemberInfo *m = registry_findmember(c, r.ns, r.member, 0, r.is_static);
        ASSERT_NE(m, nullptr) << r.cls << "." << r.member;
        EXPECT_EQ(m->kind, r.kind) << r.cls << "." << r.member;
        EXPECT_EQ(m->access, r.access) << r.cls << "." << r.member;
        EXPECT_EQ(m->parent, c);
        EXPECT_EQ(type_name(m->type), r.type) << r.cls << "." << r.member;
    }
    // void is the one static record, not a class of the table.
    EXPECT_EQ(registry_findmember(registry_getMovieClip(), "", "stop", 0, false)->type,
              registry_getvoidclass());
}

TEST_F(Builtins, PackageLevelRecords)
{
    const Table &t = table();
    ASSERT_EQ(t.globals.size(), 51u);
    std::map<std::string, int> packages;
    for (MemberInfo *g : t.globals) {
        packages[g->package]++;
        EXPECT_EQ(g->parent, nullptr);
        // Package-level records are marked static although no class owns them.
        EXPECT_EQ(g->flags & (FLAG_BUILTIN | FLAG_STATIC), FLAG_BUILTIN | FLAG_STATIC) << g->name;
        // A constant is known by its value record, while "undefined" counts as one by its name,
        // whatever its value pointer. Constants have the additional bit 0x20: 0x82 becomes 0xA2.
        bool constant = !strcmp(g->name, "undefined") || g->value;
        EXPECT_EQ(g->flags, constant ? 0xA2 : 0x82) << g->name;
        EXPECT_EQ(g->access, strcmp(g->name, "_getInvocationCount") ? 0x16 : 0x17) << g->name;
    }
    // The packages add up to the 51 records: 16 + 2 + 1 + 4 + 2 + 13 + 1 + 12.
    EXPECT_EQ(packages, (std::map<std::string, int>{{"", 16},
                                                    {"adobe.utils", 2},
                                                    {"flash.debugger", 1},
                                                    {"flash.net", 4},
                                                    {"flash.profiler", 2},
                                                    {"flash.sampler", 13},
                                                    {"flash.system", 1},
                                                    {"flash.utils", 12}}));

    struct Row {
        const char *package, *name;
        uint8_t kind;
        const char *type;
    } rows[] = {
        {"", "trace", INFOTYPE_METHOD, "void"},
        {"", "parseInt", INFOTYPE_METHOD, "Number"},
        {"", "isXMLName", INFOTYPE_METHOD, "Boolean"},
        {"", "undefined", INFOTYPE_VAR, "*"},
        {"flash.net", "getClassByAlias", INFOTYPE_METHOD, "Class"},
        {"flash.utils", "describeType", INFOTYPE_METHOD, "XML"},
        {"flash.utils", "getTimer", INFOTYPE_METHOD, "int"},
        {"flash.utils", "setTimeout", INFOTYPE_METHOD, "uint"},
        {"flash.sampler", "getSamples", INFOTYPE_METHOD, "Object"},
    };
    for (const Row &r : rows) {
        SlotInfo *s = registry_find(r.package, r.name);
        ASSERT_NE(s, nullptr) << r.name;
        EXPECT_EQ(s->kind, r.kind) << r.name;
        // The cast relies on each row naming a function or variable; a class name put in this
        // table would be read through the wrong type.
        EXPECT_EQ(type_name(static_cast<MemberInfo *>(s)->type), r.type) << r.name;
    }
}

TEST_F(Builtins, ConstantsCarryTheirValues)
{
    struct Row {
        const char *package, *name, *type;
        int constant_type;
        // Kept as bits because NaN is unequal to itself, so comparing doubles would fail even for
        // the right value. Both patterns have all exponent bits set; NaN also has the top fraction
        // bit, Infinity has no fraction bits. Rows with a uri do not use this field.
        uint64_t bits; // of a double
        const char *uri;
    } rows[] = {
        {"", "NaN", "Number", 0x06, 0x7FF8000000000000, nullptr},
        {"", "Infinity", "Number", 0x06, 0x7FF0000000000000, nullptr},
        {"", "AS3", "Namespace", 0x08, 0, AS3_NAMESPACE_URI},
        {"flash.utils", "flash_proxy", "Namespace", 0x08, 0, FLASH_PROXY_NAMESPACE_URI},
    };
    for (const Row &r : rows) {
        MemberInfo *m = static_cast<MemberInfo *>(registry_find(r.package, r.name));
        ASSERT_NE(m, nullptr) << r.name;
        EXPECT_EQ(m->flags, 0xA2) << r.name;
        EXPECT_EQ(type_name(m->type), r.type) << r.name;
        ASSERT_NE(m->value, nullptr) << r.name;
        EXPECT_EQ(m->value->type, r.constant_type) << r.name;
        if (r.uri) {
            // The text is allocated for the caller, who frees it. It is the uri after the prefix
            // "[namespace]".
            char *text = constant_tostring(m->value);
            EXPECT_EQ(std::string(text), std::string("[namespace]") + r.uri);
            free(text);
        } else {
            EXPECT_EQ(std::bit_cast<uint64_t>(m->value->f), r.bits) << r.name;
        }
    }
}

TEST_F(Builtins, TheMovieClipChain)
{
    ClassInfo *mc = find_class("flash.display", "MovieClip");
    ASSERT_EQ(mc, registry_getMovieClip());
    EXPECT_EQ(mc->flags, FLAG_BUILTIN | FLAG_DYNAMIC);
    std::vector<std::string> chain;
    // Starts above MovieClip and runs until the superclass is null, which makes Object the last
    // name in the list.
    for (ClassInfo *c = mc->superclass; c; c = c->superclass)
        chain.push_back(c->name);
    EXPECT_EQ(chain, (std::vector<std::string>{"Sprite", "DisplayObjectContainer", "InteractiveObject",
                                               "DisplayObject", "EventDispatcher", "Object"}));

    // Instance lookups through the chain find the public members where they
    // are declared.
    MemberInfo *listen = registry_findmember(mc, "", "addEventListener", 1, false);
    ASSERT_NE(listen, nullptr);
    EXPECT_EQ(listen->kind, INFOTYPE_METHOD);
    EXPECT_STREQ(listen->parent->name, "EventDispatcher");
    MemberInfo *x = registry_findmember(mc, "", "x", 1, false);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->kind, INFOTYPE_VAR);
    EXPECT_STREQ(x->parent->name, "DisplayObject");
    // The same name with the inheritance argument at 0 finds nothing: x is declared four steps up,
    // in DisplayObject, and MovieClip has no record of its own for it.
    EXPECT_EQ(registry_findmember(mc, "", "x", 0, false), nullptr);
}

TEST_F(Builtins, CoreMethodsLiveInTheAS3Namespace)
{
    ClassInfo *array = registry_getarrayclass();
    // Even with superclasses included, the empty namespace does not reach push. Code that looks up
    // core methods by plain name therefore has to go through the namespace set variant below,
    // where a null set still covers the AS3 namespace.
    EXPECT_EQ(registry_findmember(array, "", "push", 1, false), nullptr);
    MemberInfo *push = registry_findmember_nsset(array, nullptr, "push", 1, false);
    ASSERT_NE(push, nullptr);
    EXPECT_STREQ(push->package, AS3_NAMESPACE_URI);
    EXPECT_EQ(push->type, registry_getuintclass());
    // "" comes before the AS3 namespace: length is the public variable.
    MemberInfo *length = registry_findmember_nsset(array, nullptr, "length", 1, false);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->kind, INFOTYPE_VAR);
    // The AS3 namespace reaches up the chain too: a class of user code finds
    // Object's methods.
    MemberInfo *own = registry_findmember_nsset(registry_getMovieClip(), nullptr, "hasOwnProperty", 1, false);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->parent, registry_getobjectclass());
}

TEST_F(Builtins, InterfaceMembersAreFoundThroughTheImplementingClass)
{
    ClassInfo *bytes = find_class("flash.utils", "ByteArray");
    ASSERT_NE(bytes, nullptr);
    std::vector<std::string> implemented;
    for (ClassInfo **i = bytes->interfaces; *i; i++)
        implemented.push_back((*i)->name);
    EXPECT_EQ(implemented, (std::vector<std::string>{"IDataInput", "IDataOutput"}));

    // The class's own readInt is public; in the interface's namespace it is
    // the interface's.
    MemberInfo *own = registry_findmember(bytes, "", "readInt", 1, false);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->parent, bytes);
    // IDataOutput is the second entry of the interface list, so finding writeInt there shows that
    // the search goes past the first interface.
    MemberInfo *via = registry_findmember(bytes, "flash.utils:IDataOutput", "writeInt", 1, false);
    ASSERT_NE(via, nullptr);
    EXPECT_STREQ(via->parent->name, "IDataOutput");
    // Interfaces belong to the wider search too: with 0 only the class's own members are
    // considered, and ByteArray's writeInt is not in this namespace.
    EXPECT_EQ(registry_findmember(bytes, "flash.utils:IDataOutput", "writeInt", 0, false), nullptr);

    // A subclass of EventDispatcher reaches IEventDispatcher only through
    // its own interfaces, which it has none of.
    ClassInfo *sprite = find_class("flash.display", "Sprite");
    EXPECT_EQ(registry_findmember(sprite, "flash.events:IEventDispatcher", "addEventListener", 1, false),
              nullptr);
    ClassInfo *dispatcher = find_class("flash.events", "EventDispatcher");
    MemberInfo *declared =
        registry_findmember(dispatcher, "flash.events:IEventDispatcher", "addEventListener", 1, false);
    ASSERT_NE(declared, nullptr);
    EXPECT_STREQ(declared->parent->name, "IEventDispatcher");
}

// The getters must hand out the very record of the table, since code elsewhere in these tests
// tells types apart by pointer. A copy with the same name would not do.
TEST_F(Builtins, CachedGettersNameTheTableRecords)
{
    struct Row {
        ClassInfo *(*get)();
        const char *package, *name;
    } rows[] = {
        {registry_getMovieClip, "flash.display", "MovieClip"},
        {registry_getnamespaceclass, "", "Namespace"},
        {registry_getxmllistclass, "", "XMLList"},
        {registry_getxmlclass, "", "XML"},
        {registry_getdateclass, "", "Date"},
        {registry_getregexpclass, "", "RegExp"},
        {registry_getnumberclass, "", "Number"},
        {registry_getbooleanclass, "", "Boolean"},
        {registry_getuintclass, "", "uint"},
        {registry_getintclass, "", "int"},
        {registry_getarrayclass, "", "Array"},
        {registry_getstringclass, "", "String"},
        {registry_getobjectclass, "", "Object"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.get(), registry_find(r.package, r.name)) << r.name;
        // The second call must give the same pointer as the first, whether or not the first one
        // had to look the class up.
        EXPECT_EQ(r.get(), r.get());
    }
    EXPECT_STREQ(registry_getnullclass()->name, "null");
    EXPECT_EQ(registry_getnullclass()->kind, INFOTYPE_CLASS);
    EXPECT_STREQ(registry_getvoidclass()->name, "void");
    // The null and void records exist only behind their getters; a lookup by name must not find
    // them.
    EXPECT_EQ(registry_find("", "void"), nullptr);
    EXPECT_EQ(registry_find("", "null"), nullptr);
    EXPECT_TRUE(registry_ispackage("flash.display"));
    // "fla" is the beginning of a known package name, so this fails if packages are matched by
    // prefix instead of as a whole.
    EXPECT_FALSE(registry_ispackage("fla"));
}

// The committed table is what the listing and the haxe externs give.
TEST(BuiltinTable, MatchesItsListing)
{
    // One extern file stands for the whole installation. Without it the test is skipped rather
    // than failed, so a machine lacking the externs does not check the table against them.
    if (!testutil::file_exists("/usr/share/haxe/std/flash/display/MovieClip.hx"))
        GTEST_SKIP() << "the haxe Flash externs are not installed";
    testutil::RunResult r =
        testutil::run({testutil::python(), testutil::source_dir() + "/scripts/as3_builtins.py", "--check"});
    // The script's exit status is the verdict; its output and errors are added to the failure
    // message, as they are the only account of what differs.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}
