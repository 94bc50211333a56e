#ifndef AS3_ABC_ABC_H
#define AS3_ABC_ABC_H

// One ABC file (the body of a DoABC tag) in memory: methods and their
// bodies, classes with their initialisers and traits, scripts and metadata,
// and the constructors through which code builds them. Building needs no
// indices: the writer (abcwrite.h) adds the initialisers left out and
// numbers everything. The file owns everything reachable from it.

#include <cstdint>

#include "as3/abc/code.h"
#include "as3/abc/names.h"
#include "base/list.h"

struct CodeStats;
struct Asset;

// Method flags.
enum {
    METHOD_NEED_ARGUMENTS = 0x01,
    METHOD_NEED_ACTIVATION = 0x02,
    METHOD_NEED_REST = 0x04,
    METHOD_HAS_OPTIONAL = 0x08,
    METHOD_SET_DXNS = 0x40,
    METHOD_HAS_PARAM_NAMES = 0x80,
};

// Class flags.
enum {
    CLASS_SEALED = 0x01,
    CLASS_FINAL = 0x02,
    CLASS_INTERFACE = 0x04,
    CLASS_PROTECTED_NS = 0x08,
};

// Trait kinds and attributes (the high nibble of the kind byte).
enum {
    TRAIT_SLOT = 0,
    TRAIT_METHOD = 1,
    TRAIT_GETTER = 2,
    TRAIT_SETTER = 3,
    TRAIT_CLASS = 4,
    TRAIT_FUNCTION = 5,
    TRAIT_CONST = 6,
    TRAIT_ATTR_FINAL = 0x10,
    TRAIT_ATTR_OVERRIDE = 0x20,
    TRAIT_ATTR_METADATA = 0x40,
};

struct AbcMethodBody;
struct Trait;

struct AbcFile {
    char *name;                // the name in a DoABC tag; null is written as ""
    uint32_t flags;            // the DoABC flags word, 1 on creation
    NamedArray *metadata;      // name to a NamedArray of key-to-value texts
    NamedArray *methods;       // AbcMethod, by position
    NamedArray *classes;       // AbcClass, by position
    NamedArray *scripts;       // AbcScript, by position
    NamedArray *method_bodies; // AbcMethodBody, by position
};

struct AbcMethod {
    Multiname *return_type;    // null: any
    List *parameters;          // Multiname, one per parameter; a null entry is any type
    List *optional_parameters; // Constant: the defaults of the last parameters, in order
    char *name;
    uint8_t flags;       // callers set METHOD_NEED_ARGUMENTS and METHOD_NEED_REST
    AbcMethodBody *body; // null for interface methods
    Trait *trait;        // the trait that names the method in a class, or null
    int32_t index;       // position in the file's methods
};

struct AbcMethodBody {
    AbcFile *file;
    AbcMethod *method;
    CodeItem *code; // by its last item
    // As read from a file; the writer computes its own.
    int32_t max_stack;
    int32_t local_count;
    int32_t max_scope_depth;
    int32_t init_scope_depth;
    // The init scope depth that is written: raised by the flow analysis of
    // the code that creates the function, and by the writer for class members.
    int32_t writing_init_scope_depth;
    List *exceptions; // AbcException
    List *traits;     // Trait: slots of the activation object
    int32_t index;    // position in the file's bodies, given by the writer
    CodeStats *stats; // held only while the writer runs
};

struct AbcClass {
    AbcFile *file; // null for a class of no file
    Multiname *classname;
    Multiname *superclass;         // or null
    Namespace *protectedNS;        // or null
    List *interfaces;              // Multiname
    AbcMethod *constructor;        // the instance initialiser, or null until made
    List *traits;                  // Trait: the instance traits
    AbcMethod *static_constructor; // the class initialiser, or null until made
    List *static_traits;
    uint8_t flags;
    Asset *asset;             // the asset that supplies the class's symbol, or null
    int32_t init_scope_depth; // raised by the analysis of the code with its newclass
    int32_t index;            // position in the file's classes, given by the writer
};

struct AbcScript {
    AbcMethod *method; // the init method
    AbcFile *file;
    List *traits; // Trait
};

struct Trait {
    uint8_t kind;       // TRAIT_SLOT ... TRAIT_CONST
    uint8_t attributes; // TRAIT_ATTR_*
    Multiname *name;
    int32_t slot_id; // the disp id for methods
    union {
        Multiname *type_name; // slots and consts (null: any)
        AbcMethod *method;    // methods, getters, setters and functions
        AbcClass *cls;        // classes
        intptr_t data;        // other kinds
    };
    Constant *value; // the default of a slot or const, or null
};

struct AbcException {
    CodeItem *from;      // the first item of the protected range
    CodeItem *to;        // the item that ends it; null is the end of the code
    CodeItem *target;    // the first item of the handler
    Multiname *exc_type; // null: any
    Multiname *var_name; // or null
};

// ---- files ----

AbcFile *abc_file_new();
void abc_file_free(AbcFile *file);
void swf_FreeABC(AbcFile *file); // the same

// ---- methods ----

// Registers zeroed method storage of the caller (from jal_calloc: the file
// frees it) as the file's next method, taking over the return type;
// with_body also appends a new body, linked both ways.
void abc_method_init(AbcMethod *m, AbcFile *file, Multiname *returntype, int with_body);
AbcMethod *abc_method_new(AbcFile *file, Multiname *returntype, int with_body);
// A new script whose init method has a body.
AbcScript *abc_initscript(AbcFile *file);

// ---- classes ----

// Clones both names; a null file makes a class that belongs to no file.
AbcClass *abc_class_new(AbcFile *file, const Multiname *name, const Multiname *superclass);
AbcClass *abc_class_new2(AbcFile *file, const char *classname, const char *superclass);
void abc_class_sealed(AbcClass *c);
void abc_class_final(AbcClass *c);
void abc_class_interface(AbcClass *c);
Namespace *abc_class_protectedNS(AbcClass *c, const char *name);
void abc_class_add_interface(AbcClass *c, const Multiname *interface_name);
// The initialisers, made with a body on first use (the return type, taken
// over, serves only then and is freed otherwise).
AbcMethod *abc_class_getconstructor(AbcClass *c, Multiname *returntype);
AbcMethod *abc_class_getstaticconstructor(AbcClass *c, Multiname *returntype);
// A method in the class's file (with a body unless the class is an
// interface) named by a method trait with a clone of the name; the return
// type is taken over.
AbcMethod *abc_class_method(AbcClass *c, Multiname *returntype, const Multiname *name);
AbcMethod *abc_class_staticmethod(AbcClass *c, Multiname *returntype, const Multiname *name);
// Slot traits with clones of name and type.
Trait *abc_class_slot(AbcClass *c, const Multiname *name, const Multiname *type);
Trait *abc_class_staticslot(AbcClass *c, const Multiname *name, const Multiname *type);
// "package.Class", or "Class" in the package with the empty name; a missing
// namespace or name counts as empty. A new heap text.
char *abc_class_fullname(const AbcClass *c);

// ---- traits ----

// An unlinked trait keeping name and value themselves: kind = the low four
// bits of the byte, attributes the high four.
Trait *trait_new(int type, Multiname *name, int slot_id, intptr_t data, Constant *value);
// Appended to a list with slot id = its length + 1, keeping the records given.
Trait *trait_new_method(List **traits, Multiname *name, AbcMethod *m);
Trait *trait_new_member(List **traits, Multiname *type, Multiname *name);
Trait *abc_initscript_addClassTrait(AbcScript *script, const Multiname *name, AbcClass *cls);
Trait *abc_method_body_addClassTrait(AbcMethodBody *body, const char *name, int slot_id, AbcClass *cls);
Trait *traits_find_slotid(List *traits, int slot_id);
void traits_free(List *traits);

#endif
