// The player's built-in classes: static records made from the rows of
// builtins.def (written by scripts/as3_builtins.py) and put into a registry
// dictionary on the first compilation.

#include <bit>
#include <cstdint>
#include <initializer_list>

#include "as3/registry.h"
#include "base/mem.h"

namespace
{

// The rows give the ids in table order, so an id is also the index into class_rows, classes and
// interfaces. The negative values are no index and have to go through class_ref.
enum ClassId : int16_t {
#define BUILTIN_CLASS(id, package, name, flags, super) CLS_##id,
#include "as3/builtins.def"
    CLASS_COUNT,
    // Type and superclass references that are no class of the table.
    CLS_none = -1,
    CLS_any = -2,
    CLS_void = -3,
};

// Indexes the constants array. Entry VALUE_NONE is never set there, so a global without a value
// gets a null pointer.
enum GlobalValue : uint8_t { VALUE_NONE, VALUE_NAN, VALUE_INFINITY, VALUE_AS3, VALUE_PROXY };

constexpr const char *NS_AS3 = AS3_NAMESPACE_URI;
constexpr const char *NS_PROXY = FLASH_PROXY_NAMESPACE_URI;

struct ClassRow {
    const char *package;
    const char *name;
    uint8_t flags;
    int16_t superclass;
};

struct InterfaceRow {
    int16_t cls;
    int16_t iface;
};

struct MemberRow {
    int16_t cls;
    uint8_t kind;
    uint8_t flags;
    uint8_t access;
    const char *ns;
    const char *name;
    int16_t type;
};

struct GlobalRow {
    uint8_t kind;
    uint8_t flags;
    uint8_t access;
    const char *package;
    const char *name;
    int16_t type;
    uint8_t value;
};

constexpr ClassRow class_rows[] = {
#define BUILTIN_CLASS(id, package, name, flags, super) {package, name, flags, CLS_##super},
#include "as3/builtins.def"
};

constexpr InterfaceRow interface_rows[] = {
#define BUILTIN_INTERFACE(cls, iface) {CLS_##cls, CLS_##iface},
#include "as3/builtins.def"
};

constexpr MemberRow member_rows[] = {
#define BUILTIN_MEMBER(cls, kind, flags, access, ns, name, type)                                             \
    {CLS_##cls, INFOTYPE_##kind, flags, access, ns, name, CLS_##type},
#include "as3/builtins.def"
};

constexpr GlobalRow global_rows[] = {
#define BUILTIN_GLOBAL(kind, flags, access, package, name, type, value)                                      \
    {INFOTYPE_##kind, flags, access, package, name, CLS_##type, VALUE_##value},
#include "as3/builtins.def"
};

constexpr int MEMBER_COUNT = sizeof(member_rows) / sizeof(member_rows[0]);
constexpr int GLOBAL_COUNT = sizeof(global_rows) / sizeof(global_rows[0]);
// A class row with more interfaces than this stops the build at the static_assert below instead of
// writing past its row of the interfaces array.
constexpr int MAX_INTERFACES = 2;

static_assert(sizeof(class_rows) / sizeof(class_rows[0]) == CLASS_COUNT);

// Counts the interface rows of each class at compile time, so the check costs nothing at run time.
constexpr bool interfaces_fit()
{
    for (int c = 0; c < CLASS_COUNT; c++) {
        int n = 0;
        for (const InterfaceRow &r : interface_rows)
            n += r.cls == c;
        if (n > MAX_INTERFACES)
            return false;
    }
    return true;
}
static_assert(interfaces_fit(), "a built-in class implements more interfaces than there is room for");

ClassInfo classes[CLASS_COUNT];
// One entry more than MAX_INTERFACES: static storage starts as null, so every row ends in a null
// pointer, which the loops over a class's interfaces need to stop.
ClassInfo *interfaces[CLASS_COUNT][MAX_INTERFACES + 1];
MemberInfo members[MEMBER_COUNT];
MemberInfo globals[GLOBAL_COUNT];
Constant *constants[5]; // by GlobalValue
bool built;

// Turns a row's id into a record. It only takes the address, so a row may name a class whose
// record is filled later in the table. Both "none" and "any" become null; void is the registry's
// own record.
ClassInfo *class_ref(int16_t id)
{
    switch (id) {
    case CLS_none:
    case CLS_any:
        return nullptr;
    case CLS_void:
        return registry_getvoidclass();
    default:
        return &classes[id];
    }
}

// The hash size of a class's member tables: larger for classes with more
// members.
int table_size(int num_members)
{
    // Takes the first size that holds the count: 8 members give 8, 9 give 15, and 64 or more give
    // 127.
    for (int size : {8, 15, 31, 63})
        if (num_members <= size)
            return size;
    return 127;
}

void make_constants()
{
    // The bit patterns fix the exact value, a positive quiet NaN here and positive infinity below.
    constants[VALUE_NAN] = constant_new_float(std::bit_cast<double>(UINT64_C(0x7FF8000000000000)));
    constants[VALUE_INFINITY] = constant_new_float(std::bit_cast<double>(UINT64_C(0x7FF0000000000000)));
    Namespace *as3 = namespace_new_namespace(AS3_NAMESPACE_URI);
    Namespace *proxy = namespace_new_namespace(FLASH_PROXY_NAMESPACE_URI);
    constants[VALUE_AS3] = constant_new_namespace(as3);
    constants[VALUE_PROXY] = constant_new_namespace(proxy);
    namespace_destroy(as3);
    namespace_destroy(proxy);
}

// Builds only the SlotInfo part. The callers assign it to the base part of a class or member
// record, which leaves the fields of the derived type as they are.
SlotInfo head(uint8_t kind, uint8_t flags, uint8_t access, const char *package, const char *name)
{
    return {.kind = kind,
            .subtype = 0,
            .flags = flags,
            .access = access,
            .package = package,
            .name = name,
            .slot = 0};
}

// Fills the static records from the rows, once.
void build_records()
{
    // Instance and static members are counted together, and both tables of a class get the size
    // for that sum.
    int counts[CLASS_COUNT] = {};
    for (const MemberRow &r : member_rows)
        counts[r.cls]++;

    for (int i = 0; i < CLASS_COUNT; i++) {
        const ClassRow &r = class_rows[i];
        ClassInfo *c = &classes[i];
        *static_cast<SlotInfo *>(c) = head(INFOTYPE_CLASS, r.flags, ACCESS_PACKAGE, r.package, r.name);
        c->superclass = class_ref(r.superclass);
        c->interfaces = interfaces[i];
        int size = table_size(counts[i]);
        dict_init2(&c->members, &memberinfo_type, size);
        dict_init2(&c->static_members, &memberinfo_type, size);
    }
    int filled[CLASS_COUNT] = {};
    // filled holds the next free entry of each class. interfaces_fit has proved that it never
    // reaches the closing null.
    for (const InterfaceRow &r : interface_rows)
        interfaces[r.cls][filled[r.cls]++] = &classes[r.iface];

    for (int i = 0; i < MEMBER_COUNT; i++) {
        const MemberRow &r = member_rows[i];
        MemberInfo *m = &members[i];
        *static_cast<SlotInfo *>(m) = head(r.kind, r.flags, r.access, r.ns, r.name);
        m->type = class_ref(r.type);
        m->parent = &classes[r.cls];
        Dict *table = (r.flags & FLAG_STATIC) ? &m->parent->static_members : &m->parent->members;
        // The record is its own key, so its name and namespace must be set before this call. The
        // table must also exist already, which is why all classes are done before the first
        // member.
        dict_put(table, m, m);
    }

    // Has to run before the loop below, which copies the pointers out of the constants array.
    make_constants();
    for (int i = 0; i < GLOBAL_COUNT; i++) {
        const GlobalRow &r = global_rows[i];
        MemberInfo *g = &globals[i];
        *static_cast<SlotInfo *>(g) = head(r.kind, r.flags, r.access, r.package, r.name);
        g->type = class_ref(r.type);
        g->value = constants[r.value];
    }
    built = true;
}

} // namespace

Dict *builtin_getclasses()
{
    if (!built)
        build_records();
    // Each call makes a new dictionary, but its entries are the same static records. A change made
    // to a record through one dictionary shows in all of them.
    Dict *d = dict_new2(&slotinfo_type);
    for (ClassInfo &c : classes)
        dict_put(d, &c, &c);
    for (MemberInfo &g : globals)
        dict_put(d, &g, &g);
    return d;
}
