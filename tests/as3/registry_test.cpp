/*
 * Exercises the ActionScript 3 registry: registering classes, members and globals, looking members
 * up, replacing names by records, marking use, and dropping what a compilation added. Tests build
 * small class graphs with the register calls and put placeholders from unresolved() where a type
 * is expected. They then run a lookup, registry_resolve or registry_resolve_all and mostly compare
 * pointers, because two records may share a name and only identity shows which one was found. The
 * fixture initialises the registry before each test; afterwards it resolves, drops the user
 * records and frees the placeholders and import lists, in that order.
 */
#include "as3/registry.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The registry is process-wide and never emptied, so every test declares its
// classes in a package of its own.

namespace
{

// Owns the placeholders and import lists a test creates. Records and placeholders hold bare
// pointers to them, so they have to live until TearDown has resolved and dropped the records.
class Registry : public testing::Test
{
  protected:
    void SetUp() override { registry_init(); }

    // Whatever a test left scheduled is resolved before the names it used
    // go, and what it registered goes with them (a pseudo class of a name
    // would outlive it).
    void TearDown() override
    {
        registry_resolve_all();
        registry_drop_user_records();
        // The placeholders came from calloc, so they go back through free and not delete.
        for (UnresolvedInfo *u : names_)
            free(u);
        for (List *l : lists_) {
            // The namespaces are destroyed before their list, which is the only way to reach them.
            for (Namespace *ns : list_items<Namespace>(l))
                namespace_destroy(ns);
            list_free_(&l);
        }
    }

    // A class name as pass 1 writes it in a type position.
    ClassInfo *unresolved(const char *package, const char *name, List *namespaces = nullptr)
    {
        // Zeroed memory leaves every field not set below at null or 0.
        UnresolvedInfo *u = static_cast<UnresolvedInfo *>(calloc(1, sizeof(UnresolvedInfo)));
        u->kind = INFOTYPE_UNRESOLVED;
        // A null package means "search the imports", while "" names the top-level package. The
        // pointers for package and name are stored as they are, so callers pass string literals.
        u->package = package;
        u->name = name;
        u->namespaces = namespaces;
        names_.push_back(u);
        // The result is not a real ClassInfo: only the SlotInfo part may be read through it, and
        // kind tells that it is still a name. The inner cast finds that shared part, the outer one
        // just makes it fit a type position.
        return reinterpret_cast<ClassInfo *>(static_cast<SlotInfo *>(u));
    }

    // The package namespaces of a list of imports.
    List *imports(std::initializer_list<const char *> packages)
    {
        List *l = nullptr;
        for (const char *p : packages)
            list_append_(&l, namespace_new_package(p));
        // Stored after the loop, because l is null until the first append sets it.
        lists_.push_back(l);
        return l;
    }

  private:
    std::vector<UnresolvedInfo *> names_;
    std::vector<List *> lists_;
};

// Gives "flash.events::IEventDispatcher", or "::Function" for an empty package. A null record
// becomes "(none)", so a failed lookup shows as a mismatch instead of a crash; the package of a
// record must not be null.
std::string name_of(const SlotInfo *s)
{
    return s ? std::string(s->package) + "::" + s->name : "(none)";
}

} // namespace

TEST_F(Registry, MembersAreKeyedByNamespaceAndName)
{
    ClassInfo *c = classinfo_register(0x16, "reg.ns", "C", 0);
    MemberInfo *pub = varinfo_register_onclass(c, 0x16, "", "x", false);
    MemberInfo *own = methodinfo_register_onclass(c, 0x08, "http://example.org/ns", "x", false);
    // Same namespace and name as pub, differing only in being static: both must stay registered
    // side by side, and the last argument of the lookup chooses between them.
    MemberInfo *stat = varinfo_register_onclass(c, 0x16, "", "x", true);

    EXPECT_EQ(registry_findmember(c, "", "x", 0, false), pub);
    EXPECT_EQ(registry_findmember(c, nullptr, "x", 0, false), pub); // null counts as ""
    EXPECT_EQ(registry_findmember(c, "http://example.org/ns", "x", 0, false), own);
    EXPECT_EQ(registry_findmember(c, "", "x", 0, true), stat);
    EXPECT_EQ(registry_findmember(c, "http://example.org/other", "x", 0, false), nullptr);
    EXPECT_EQ(own->kind, INFOTYPE_METHOD);
    EXPECT_EQ(own->parent, c);
    EXPECT_EQ(stat->flags & FLAG_STATIC, FLAG_STATIC);
    EXPECT_EQ(pub->flags & FLAG_STATIC, 0);

    // The namespace list is tried in order, then "", then the AS3 namespace.
    List *nss = nullptr;
    // The class has no x in this namespace. Placing it first in the list shows that a miss moves
    // on to the next namespace instead of ending the search.
    Namespace *other = namespace_new_namespace("http://example.org/other");
    Namespace *mine = namespace_new_namespace("http://example.org/ns");
    list_append_(&nss, other);
    list_append_(&nss, mine);
    EXPECT_EQ(registry_findmember_nsset(c, nss, "x", 0, false), own);
    EXPECT_EQ(registry_findmember_nsset(c, nullptr, "x", 0, false), pub);
    namespace_destroy(other);
    namespace_destroy(mine);
    list_free_(&nss);
}

TEST_F(Registry, LookupAlongTheSuperclassChain)
{
    ClassInfo *base = classinfo_register(0x16, "reg.chain", "Base", 0);
    ClassInfo *sub = classinfo_register(0x16, "reg.chain", "Sub", 0);
    sub->superclass = base;
    MemberInfo *counter = varinfo_register_onclass(base, 0x16, "", "counter", true);
    MemberInfo *draw = methodinfo_register_onclass(base, 0x16, "", "draw", false);
    MemberInfo *redraw = methodinfo_register_onclass(sub, 0x16, "", "draw", false);

    struct Case {
        const char *name;
        // 0 searches the class alone, 1 the class and then its chain, 2 the chain without the
        // class. So "draw" on Sub gives redraw with 1 but Base's draw with 2.
        int superclasses;
        bool is_static;
        MemberInfo *expected;
    } cases[] = {
        {"draw", 0, false, redraw},
        {"draw", 1, false, redraw},
        {"draw", 2, false, draw}, // from the superclass on
        {"counter", 0, false, nullptr},
        {"counter", 1, false, counter}, // an instance lookup finds statics of the chain
        {"counter", 1, true, counter},
        {"counter", 0, true, nullptr}, // not on Sub itself
        {"draw", 1, true, nullptr},    // a static lookup never finds instance members
        {"missing", 1, false, nullptr},
    };
    for (const Case &k : cases)
        EXPECT_EQ(registry_findmember(sub, "", k.name, k.superclasses, k.is_static), k.expected)
            << k.name << " superclasses " << k.superclasses << (k.is_static ? " static" : "");
}

TEST_F(Registry, LookupStopsAtAnUnresolvedSuperclassAndTriesTheInterfaces)
{
    ClassInfo *iface = classinfo_register(0x16, "reg.stop", "IShape", 0);
    iface->flags = FLAG_INTERFACE;
    MemberInfo *area = methodinfo_register_onclass(iface, 0x08, "reg.stop:IShape", "area", false);
    ClassInfo *parent = classinfo_register(0x16, "reg.stop", "Parent", 0);
    // Registered under the same namespace and name as the interface's method, so the pointer a
    // lookup returns tells whether it came through the superclass or the interface.
    MemberInfo *inherited = methodinfo_register_onclass(parent, 0x08, "reg.stop:IShape", "area", false);
    ClassInfo *c = classinfo_register(0x16, "reg.stop", "Square", 2);
    c->interfaces[0] = unresolved("reg.stop", "ILater"); // skipped
    c->interfaces[1] = iface;

    // The superclass is still a name: the walk ends there, the interfaces answer.
    c->superclass = unresolved("reg.stop", "Parent");
    EXPECT_EQ(registry_findmember(c, "reg.stop:IShape", "area", 1, false), area);
    EXPECT_EQ(registry_findmember(c, "reg.stop:IShape", "area", 2, false), area);

    // Resolved, the superclass chain comes before the interfaces.
    registry_resolve_all();
    EXPECT_EQ(c->superclass, parent);
    // ILater was never registered, so its entry becomes null in place; IShape keeps index 1.
    EXPECT_EQ(c->interfaces[0], nullptr);
    EXPECT_EQ(registry_findmember(c, "reg.stop:IShape", "area", 1, false), inherited);
}

TEST_F(Registry, ResolveAllReplacesNamesByRecords)
{
    ClassInfo *shape = classinfo_register(0x16, "reg.res", "Shape", 0);
    ClassInfo *c = classinfo_register(0x16, "reg.res", "Circle", 1);
    // Order matters: "reg.nothing" holds no classes and must be passed over, "reg.res" supplies
    // Shape, and the final "" supplies the top-level Number.
    List *nss = imports({"reg.nothing", "reg.res", ""});
    c->superclass = unresolved(nullptr, "Shape", nss); // the first import that has it
    c->interfaces[0] = unresolved("flash.events", "IEventDispatcher");

    MemberInfo *radius = varinfo_register_onclass(c, 0x16, "", "radius", false);
    radius->type = unresolved(nullptr, "Number", nss);
    MemberInfo *unit = varinfo_register_onclass(c, 0x16, "", "UNIT", true);
    unit->type = unresolved(nullptr, "NoSuchType", nss);
    MemberInfo *scale = methodinfo_register_onclass(c, 0x16, "", "scale", false);
    scale->type = unresolved("reg.res", "Circle");
    list_append_(&scale->params, unresolved("", "int"));
    // A null entry is a parameter without a type. Resolving must keep its position, so the list
    // still has three entries afterwards, as it does for the unknown type that follows.
    list_append_(&scale->params, nullptr);
    list_append_(&scale->params, unresolved("reg.res", "Nowhere"));
    MemberInfo *global = varinfo_register_global(0x16, "reg.res", "DEFAULT_CIRCLE");
    global->type = unresolved("reg.res", "Circle");
    MemberInfo *func = methodinfo_register_global(0x17, "reg.res", "makeCircle");
    // This type is a record already, so resolving has to leave it unchanged.
    func->type = registry_getvoidclass();

    testing::internal::CaptureStderr();
    registry_resolve_all();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // unknown names are any type, silently

    EXPECT_EQ(c->superclass, shape);
    EXPECT_EQ(name_of(c->interfaces[0]), "flash.events::IEventDispatcher");
    // The class was registered with one interface, so the entry behind it is the null that ends
    // the array.
    EXPECT_EQ(c->interfaces[1], nullptr);
    EXPECT_EQ(radius->type, registry_getnumberclass());
    EXPECT_EQ(unit->type, nullptr);
    EXPECT_EQ(scale->type, c);
    ASSERT_EQ(list_length_(scale->params), 3);
    EXPECT_EQ(scale->params->entry, registry_getintclass());
    EXPECT_EQ(scale->params->next->entry, nullptr);
    EXPECT_EQ(scale->params->next->next->entry, nullptr);
    EXPECT_EQ(global->type, c);
    EXPECT_EQ(func->type, registry_getvoidclass());
    list_free_(&scale->params);

    // Package-level records are found by package and name, by later
    // compilations too.
    EXPECT_EQ(registry_find("reg.res", "DEFAULT_CIRCLE"), global);
    EXPECT_EQ(registry_find("reg.res", "makeCircle"), func);
    EXPECT_EQ(func->flags & FLAG_STATIC, FLAG_STATIC);
    EXPECT_EQ(registry_find("reg.res", "Circle"), c);
    EXPECT_EQ(registry_find("reg.other", "Circle"), nullptr);
}

TEST_F(Registry, ResolveWithoutPackageSearchesTheImportsInOrder)
{
    EXPECT_EQ(registry_resolve(nullptr), nullptr);
    ClassInfo *mc = registry_getMovieClip();
    // A record that is no placeholder comes back as it is.
    EXPECT_EQ(registry_resolve(mc), mc);

    ClassInfo *a = classinfo_register(0x16, "reg.order.a", "Thing", 0);
    ClassInfo *b = classinfo_register(0x16, "reg.order.b", "Thing", 0);
    EXPECT_EQ(registry_resolve(unresolved(nullptr, "Thing", imports({"reg.order.b", "reg.order.a"}))), b);
    EXPECT_EQ(registry_resolve(unresolved(nullptr, "Thing", imports({"reg.order.a", "reg.order.b"}))), a);
    // A given package wins over the imports: the list names only reg.order.b, yet the result is
    // the class of reg.order.a.
    EXPECT_EQ(registry_resolve(unresolved("reg.order.a", "Thing", imports({"reg.order.b"}))), a);
    EXPECT_EQ(registry_resolve(unresolved(nullptr, "Thing")), nullptr);
}

TEST_F(Registry, ResolveAllReportsRecordsOfAnotherKind)
{
    ClassInfo *odd = classinfo_register(0x16, "reg.bad", "Odd", 0);
    // A pseudo class is not expected among the registered records, so this kind provokes the
    // report.
    odd->kind = INFOTYPE_PSEUDO;
    testing::internal::CaptureStderr();
    registry_resolve_all();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Internal Error: object reg.bad.Odd has bad type\n");
    // Put back because TearDown resolves everything again and would otherwise meet the wrong kind
    // once more.
    odd->kind = INFOTYPE_CLASS;
}

TEST_F(Registry, PseudoClassesStandForValues)
{
    ClassInfo *c = classinfo_register(0x16, "reg.pseudo", "Widget", 0);
    MemberInfo *m = methodinfo_register_onclass(c, 0x16, "", "run", false);
    MemberInfo *v = varinfo_register_onclass(c, 0x16, "", "size", false);
    v->type = registry_getintclass();
    SlotInfo *u = unresolved("reg.pseudo", "Later");

    // Methods and classes yield a pseudo class below Object. A variable's is itself named Object
    // and an unresolved name's "undefined"; those two have no superclass.
    struct Case {
        SlotInfo *record;
        const char *name;
        ClassInfo *superclass;
    } cases[] = {
        {m, "Function", registry_getobjectclass()},
        {c, "Class", registry_getobjectclass()},
        {v, "Object", nullptr},
        {u, "undefined", nullptr},
    };
    for (const Case &k : cases) {
        ClassInfo *p = slotinfo_asclass(k.record);
        EXPECT_EQ(p->kind, INFOTYPE_PSEUDO);
        EXPECT_EQ(name_of(p), std::string("::") + k.name);
        EXPECT_EQ(p->superclass, k.superclass) << k.name;
        EXPECT_EQ(p->data, k.record);
        // Asking again must return the same pointer, since types are compared by identity.
        EXPECT_EQ(slotinfo_asclass(k.record), p) << "made once per record";
    }
    EXPECT_TRUE(registry_isfunctionclass(slotinfo_asclass(m)));
    EXPECT_TRUE(registry_isclassclass(slotinfo_asclass(c)));
    EXPECT_FALSE(registry_isclassclass(slotinfo_asclass(m)));
    EXPECT_FALSE(registry_isclassclass(nullptr));

    // The type of a method is its pseudo class, that of a variable its declared type; a class
    // record and null have none.
    EXPECT_EQ(slotinfo_gettype(m), slotinfo_asclass(m));
    EXPECT_EQ(slotinfo_gettype(v), registry_getintclass());
    EXPECT_EQ(slotinfo_gettype(c), nullptr);
    EXPECT_EQ(slotinfo_gettype(nullptr), nullptr);

    // A pseudo class has no members of its own; a lookup goes on to Object.
    MemberInfo *own = registry_findmember(slotinfo_asclass(m), AS3_NAMESPACE_URI, "hasOwnProperty", 1, false);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->parent, registry_getobjectclass());
}

TEST_F(Registry, UseMarksWhatARecordNeeds)
{
    AssetBundle shared = {}, art = {}, idle = {};
    list_append_(&art.dependencies, &shared);
    list_append_(&shared.dependencies, &art); // a cycle ends at the mark
    ClassInfo *iface = classinfo_register(0x16, "reg.use", "IThing", 0);
    ClassInfo *base = classinfo_register(0x16, "reg.use", "Base", 0);
    ClassInfo *c = classinfo_register(0x16, "reg.use", "Thing", 1);
    ClassInfo *bystander = classinfo_register(0x16, "reg.use", "Bystander", 0);
    c->superclass = base;
    c->interfaces[0] = iface;
    c->assets = &art;
    bystander->assets = &idle;
    MemberInfo *m = methodinfo_register_onclass(c, 0x16, "", "go", false);

    // One call on the method has to reach its class, from there the superclass, the interface and
    // the bundle art, and through art the bundle shared.
    registry_use(m);
    registry_use(nullptr);
    SlotInfo *marked[] = {m, c, base, iface};
    for (SlotInfo *s : marked)
        EXPECT_TRUE(s->flags & FLAG_USED) << s->name;
    EXPECT_FALSE(bystander->flags & FLAG_USED);
    EXPECT_TRUE(art.used);
    EXPECT_TRUE(shared.used);
    EXPECT_FALSE(idle.used);
    // The bundles are locals, but the class records last until TearDown, so the pointers are
    // cleared before the bundles go out of scope.
    c->assets = bystander->assets = nullptr;
    list_free_(&art.dependencies);
    list_free_(&shared.dependencies);
}

TEST_F(Registry, AssetBundlesAreKeptInOrder)
{
    // Static because the registry keeps these pointers after the test has returned.
    static AssetBundle a, b;
    // Bundles may be present already, so the checks count from here: with two before, the new ones
    // are the third and fourth entries.
    int before = list_length_(registry_getassets());
    registry_add_asset(&a);
    registry_add_asset(&b);
    List *all = registry_getassets();
    ASSERT_EQ(list_length_(all), before + 2);
    for (int i = 0; i < before; i++)
        all = all->next;
    EXPECT_EQ(all->entry, &a);
    EXPECT_EQ(all->next->entry, &b);
}

TEST_F(Registry, RecordsBecomeQualifiedNames)
{
    Multiname *mc = classinfo_to_multiname(registry_getMovieClip());
    char *text = multiname_tostring(mc);
    EXPECT_STREQ(text, "<q>[public]flash.display::MovieClip");
    free(text);
    multiname_destroy(mc);
    EXPECT_EQ(classinfo_to_multiname(nullptr), nullptr);

    ClassInfo *c = classinfo_register(0x17, "reg.names", "Hidden", 0);
    Multiname m;
    Namespace ns;
    // Fills storage of the caller, so unlike mc above nothing is destroyed here; just the text is
    // freed. Access 0x17 appears as packageinternal, where MovieClip showed public.
    registry_fill_multiname(&m, &ns, c);
    text = multiname_tostring(&m);
    EXPECT_STREQ(text, "<q>[packageinternal]reg.names::Hidden");
    free(text);
}

TEST_F(Registry, DumpLinesNameKindRecordAndValue)
{
    MemberInfo *v = varinfo_register_global(0x16, "reg.dump", "limit");
    v->type = registry_getintclass();
    v->value = constant_new_int(-5);
    v->slot = 3;
    MemberInfo *f = methodinfo_register_global(0x16, "", "regDumpHelper");
    // The parts after the name appear only when set: limit has a type, a value and a slot, while
    // the function has none of them and, with an empty package, no leading dot.
    struct Case {
        const SlotInfo *record;
        const char *line;
    } cases[] = {
        {v, "var reg.dump.limit:int=-5 (slot:3)\n"},
        {f, "function regDumpHelper\n"},
        {registry_getMovieClip(), "class flash.display.MovieClip\n"},
    };
    for (const Case &k : cases) {
        testing::internal::CaptureStderr();
        slotinfo_dump(k.record);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), k.line);
    }
    EXPECT_STREQ(infotypename(nullptr), "(unknown)");
    EXPECT_STREQ(infotypename(slotinfo_asclass(f)), "object");
}

// What the compilations of one movie registered goes at its end, built-in
// records stay with their use marks cleared, and the names can be declared
// again.
TEST_F(Registry, DroppingTheRecordsOfCompilations)
{
    ClassInfo *sprite = static_cast<ClassInfo *>(registry_find("flash.display", "Sprite"));
    ASSERT_TRUE(sprite);
    ClassInfo *c = classinfo_register(0x16, "reg.drop", "Gone", 0);
    c->superclass = sprite;
    MemberInfo *m = methodinfo_register_onclass(c, 0x16, "", "run", false);
    MemberInfo *v = varinfo_register_global(0x16, "reg.drop", "level");
    v->value = constant_new_int(3);
    // Pseudo classes are made for a record that goes and for one that stays, so the drop meets
    // both; Sprite's is asked for again afterwards.
    slotinfo_asclass(m);
    slotinfo_asclass(sprite);
    registry_use(m);
    // Makes sure the mark reached Sprite through the superclass of Gone; without it, the later
    // check for a cleared mark would prove nothing.
    ASSERT_TRUE(sprite->flags & FLAG_USED);

    // From here on c, m and v must not be read, as their records are dropped. The built-in sprite
    // remains valid.
    registry_drop_user_records();
    EXPECT_FALSE(registry_find("reg.drop", "Gone"));
    EXPECT_FALSE(registry_find("reg.drop", "level"));
    EXPECT_EQ(registry_find("flash.display", "Sprite"), sprite);
    EXPECT_FALSE(sprite->flags & FLAG_USED);
    EXPECT_EQ(slotinfo_asclass(sprite)->data, sprite);

    ClassInfo *again = classinfo_register(0x16, "reg.drop", "Gone", 0);
    EXPECT_EQ(registry_find("reg.drop", "Gone"), again);
}
