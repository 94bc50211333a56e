#ifndef AS3_REGISTRY_H
#define AS3_REGISTRY_H

#include <cstdint>
#include <cstdio>

#include "as3/abc/names.h"
#include "base/dict.h"
#include "base/list.h"

// The compiler's knowledge of every class, package-level variable and
// package-level function it can name: the player's built-in classes and all
// that the sources compiled so far declared. It lives for the whole process.

struct AbcFile;

// Kinds of registry records.
inline constexpr uint8_t INFOTYPE_PSEUDO = 0; // a class standing for a value (slotinfo_asclass)
inline constexpr uint8_t INFOTYPE_VAR = 1;    // variable or accessor property
inline constexpr uint8_t INFOTYPE_METHOD = 2; // method or function
inline constexpr uint8_t INFOTYPE_CLASS = 3;  // class or interface
inline constexpr uint8_t INFOTYPE_UNRESOLVED = 4;

// Record flags.
inline constexpr uint8_t FLAG_FINAL = 0x01;
inline constexpr uint8_t FLAG_STATIC = 0x02;   // package-level records carry it too
inline constexpr uint8_t FLAG_OVERRIDE = 0x08; // members
inline constexpr uint8_t FLAG_DYNAMIC = 0x08;  // classes
inline constexpr uint8_t FLAG_INTERFACE = 0x10;
inline constexpr uint8_t FLAG_CONST = 0x20; // a variable whose value readers use in place of a load
inline constexpr uint8_t FLAG_USED = 0x40;
inline constexpr uint8_t FLAG_BUILTIN = 0x80;

// Accessor bits of a property's subtype.
inline constexpr uint8_t SUBTYPE_GETTER = 0x01;
inline constexpr uint8_t SUBTYPE_SETTER = 0x02;

// The players' fixed names of the two built-in namespaces.
inline constexpr char AS3_NAMESPACE_URI[] = "http://adobe.com/AS3/2006/builtin";
inline constexpr char FLASH_PROXY_NAMESPACE_URI[] = "http://www.adobe.com/2006/actionscript/flash/proxy";

// The head every record starts with.
struct SlotInfo {
    uint8_t kind;
    uint8_t subtype;
    uint8_t flags;
    uint8_t access;      // ABC namespace kind of the record's namespace
    const char *package; // package of classes and package-level records; namespace of members
    const char *name;
    int32_t slot; // ABC slot number once assigned, else 0
};

struct ClassInfo;

// An ABC file with the SWF characters its classes stand for.
struct AssetBundle {
    AbcFile *file;
    List *dependencies; // of AssetBundle
    uint8_t used;
};

struct ClassInfo : SlotInfo {
    ClassInfo *superclass; // an UnresolvedInfo until resolution; null for none
    Dict members;          // instance members, key type memberinfo_type
    Dict static_members;
    void *data; // of a pseudo class: the record it stands for
    AssetBundle *assets;
    ClassInfo **interfaces; // null-terminated; for registered classes right behind the record
};

struct MemberInfo : SlotInfo {
    ClassInfo *type;   // variable type or return type; null is any type, voidclass void
    ClassInfo *parent; // owning class; null for package-level records
    Constant *value;   // variables: a constant or default value
    List *params;      // methods: parameter types (null entries: any type)
};

typedef MemberInfo VarInfo;
typedef MemberInfo MethodInfo;

// A class name in a type position, as written in pass 1.
struct UnresolvedInfo : SlotInfo {
    List *namespaces; // of Namespace: the imports in force where the name stood
};

// Key types of the registry's tables: a record is its own key.
bool slotinfo_equals(const void *stored, const void *probe);
uint32_t slotinfo_hash(const void *key);
uint32_t memberinfo_hash(const void *key);
void *dummy_clone(const void *key);
void dummy_destroy(void *stored);
extern const KeyType slotinfo_type;
extern const KeyType memberinfo_type;

// Fills the registry with the built-in table on the first call.
void registry_init();

// Registration (pass 1). None of these checks for an existing entry.
ClassInfo *classinfo_register(uint8_t access, const char *package, const char *name, int num_interfaces);
MemberInfo *varinfo_register_global(uint8_t access, const char *package, const char *name);
MemberInfo *methodinfo_register_global(uint8_t access, const char *package, const char *name);
MemberInfo *varinfo_register_onclass(ClassInfo *cls, uint8_t access, const char *ns, const char *name,
                                     bool is_static);
MemberInfo *methodinfo_register_onclass(ClassInfo *cls, uint8_t access, const char *ns, const char *name,
                                        bool is_static);

// Lookup.
SlotInfo *registry_find(const char *package, const char *name);
SlotInfo *registry_safefind(const char *package, const char *name);
// superclasses: 0 this class only, 1 the chain from this class, 2 the chain
// from its superclass. A null namespace counts as "".
MemberInfo *registry_findmember(ClassInfo *cls, const char *ns, const char *name, int superclasses,
                                bool is_static);
// Tries each namespace of the list, then "", then the AS3 namespace.
MemberInfo *registry_findmember_nsset(ClassInfo *cls, List *namespaces, const char *name, int superclasses,
                                      bool is_static);
SlotInfo *registry_resolve(SlotInfo *record);
void registry_resolve_all();

// The built-in classes the compiler names itself.
ClassInfo *registry_getMovieClip();
ClassInfo *registry_getnamespaceclass();
ClassInfo *registry_getxmllistclass();
ClassInfo *registry_getxmlclass();
ClassInfo *registry_getdateclass();
ClassInfo *registry_getregexpclass();
ClassInfo *registry_getnumberclass();
ClassInfo *registry_getbooleanclass();
ClassInfo *registry_getuintclass();
ClassInfo *registry_getintclass();
ClassInfo *registry_getarrayclass();
ClassInfo *registry_getstringclass();
ClassInfo *registry_getobjectclass();
ClassInfo *registry_getnullclass(); // the type of the null literal
ClassInfo *registry_getvoidclass(); // the result type of methods without one

// Pseudo classes and types.
ClassInfo *slotinfo_asclass(SlotInfo *record);
ClassInfo *slotinfo_gettype(SlotInfo *record);
bool registry_isclassclass(const ClassInfo *cls);
bool registry_isfunctionclass(const ClassInfo *cls);
bool registry_ispackage(const char *text);

// ABC names.
Multiname *classinfo_to_multiname(const SlotInfo *cls);
void registry_fill_multiname(Multiname *m, Namespace *n, const SlotInfo *record);
Namespace access2namespace(uint8_t access, const char *name);

// Marks and asset bundles.
void registry_use(SlotInfo *record);
void use_asset(AssetBundle *bundle);
void registry_add_asset(AssetBundle *bundle);
List *registry_getassets();

// A class name written in pass 1, in the package given or (without one) in
// one of the namespaces; takes the list of namespaces.
UnresolvedInfo *unresolvedinfo_new(const char *package, const char *name, List *namespaces);
void unresolvedinfo_free(UnresolvedInfo *u);
// Forgets the pseudo class of a record that is about to be freed.
void registry_forget(SlotInfo *record);
// A class declared by a compilation whose superclass or interface chain
// leads back to itself, or null.
ClassInfo *registry_circular_class();
// Drops and frees every record that compilations registered, with their
// pseudo classes; the built-in records stay, their use marks cleared.
void registry_drop_user_records();

// Diagnostics (not used by the compilation itself; written to standard error).
const char *infotypename(const SlotInfo *record);
void slotinfo_dump(const SlotInfo *record);
void registry_dump();

// The built-in table: a new dictionary of all built-in classes and
// package-level records (the records themselves are static).
Dict *builtin_getclasses();

#endif
