#ifndef AS3_ABC_NAMES_H
#define AS3_ABC_NAMES_H

// The value records of AVM2 code: namespaces, namespace sets, multinames and
// typed constants, with their deep copies, equality and hashing (the key
// types of the constant pool), their text forms, and the one-string syntax in
// which code writes a name ("flash.display::MovieClip", "[package]::stop").
//
// Every record is a heap record that owns what it points to: a clone is a
// deep copy, and destroying a record frees everything it holds.

#include <cstdint>

#include "base/dict.h"
#include "base/list.h"
#include "base/strings.h"

// Namespace kinds (the access byte of a Namespace).
enum {
    ZERONAMESPACE = 0x00, // the "any" namespace
    ACCESS_PRIVATE = 0x05,
    ACCESS_NAMESPACE = 0x08,
    ACCESS_PACKAGE = 0x16,
    ACCESS_PACKAGEINTERNAL = 0x17,
    ACCESS_PROTECTED = 0x18,
    ACCESS_EXPLICIT = 0x19,
    ACCESS_STATICPROTECTED = 0x1a,
};

// Multiname kinds.
enum {
    QNAME = 0x07,
    QNAMEA = 0x0D,
    RTQNAME = 0x0F,
    RTQNAMEA = 0x10,
    RTQNAMEL = 0x11,
    RTQNAMELA = 0x12,
    MULTINAME = 0x09,
    MULTINAMEA = 0x0E,
    MULTINAMEL = 0x1B,
    MULTINAMELA = 0x1C,
    TYPENAME = 0x1D, // a generic type name; only its text form is known here
};

// Constant kinds. The namespace kinds above double as constant kinds.
enum {
    CONSTANT_UNDEFINED = 0x00,
    CONSTANT_STRING = 0x01,
    CONSTANT_INT = 0x03,
    CONSTANT_UINT = 0x04,
    CONSTANT_FLOAT = 0x06, // a double
    CONSTANT_FALSE = 0x0A,
    CONSTANT_TRUE = 0x0B,
    CONSTANT_NULL = 0x0C,
    CONSTANT_PRIVATE_NAMESPACE = ACCESS_PRIVATE,
    CONSTANT_NAMESPACE = ACCESS_NAMESPACE,
    CONSTANT_PACKAGE_NAMESPACE = ACCESS_PACKAGE,
    CONSTANT_PACKAGEINTERNAL_NAMESPACE = ACCESS_PACKAGEINTERNAL,
    CONSTANT_PROTECTED_NAMESPACE = ACCESS_PROTECTED,
    CONSTANT_EXPLICIT_NAMESPACE = ACCESS_EXPLICIT,
    CONSTANT_STATICPROTECTED_NAMESPACE = ACCESS_STATICPROTECTED,
};

struct Namespace {
    uint8_t access; // the namespace kind
    char *name;     // owned, or null
};

// {ZERONAMESPACE, "*"}; every constant pool starts its namespace table with a
// copy of it.
extern Namespace zeronamespace;

// Owned Namespace records in a List; the order of the members counts.
struct NamespaceSet {
    List *namespaces;
};

struct Multiname {
    int32_t type;                // the multiname kind
    Namespace *ns;               // owned, or null
    NamespaceSet *namespace_set; // owned, or null
    char *name;                  // owned, or null for the any-name "*"
};

struct Constant {
    int32_t type; // the constant kind
    union {
        int32_t i;
        uint32_t u;
        double f;
        CountedString *s; // owned (kind 0x01)
        Namespace *ns;    // owned (namespace kinds; its access equals type)
    };
};

// ---- namespaces ----

Namespace *namespace_new(uint8_t access, const char *name); // copies the name
Namespace *namespace_new_private(const char *name);
Namespace *namespace_new_namespace(const char *name);
Namespace *namespace_new_package(const char *name);
Namespace *namespace_new_packageinternal(const char *name);
Namespace *namespace_new_protected(const char *name);
Namespace *namespace_new_explicit(const char *name);
Namespace *namespace_new_staticprotected(const char *name);
Namespace *namespace_clone(const Namespace *ns); // null gives null
void namespace_destroy(Namespace *ns);           // null is ignored
bool namespace_equals(const Namespace *a, const Namespace *b);
uint32_t namespace_hash(const Namespace *ns);

// ---- namespace sets ----

NamespaceSet *namespace_set_new();
NamespaceSet *namespace_set_clone(const NamespaceSet *set);
void namespace_set_destroy(NamespaceSet *set);
void namespace_set_add(NamespaceSet *set, Namespace *ns); // keeps ns itself
bool namespace_set_equals(const NamespaceSet *a, const NamespaceSet *b);
uint32_t namespace_set_hash(const NamespaceSet *set);

// ---- multinames ----

// A QName in a clone of ns; a null ns gives a package-internal namespace with
// the empty name. The name is copied and must not be null.
Multiname *multiname_new(const Namespace *ns, const char *name);
Multiname *multiname_clone(const Multiname *m);
void multiname_destroy(Multiname *m);
bool multiname_equals(const Multiname *a, const Multiname *b);
uint32_t multiname_hash(const Multiname *m);
// Whether the name takes a namespace (RTQName kinds) or a name (the L kinds)
// from the operand stack at run time; false for null.
bool multiname_late_namespace(const Multiname *m);
bool multiname_late_name(const Multiname *m);

// ---- constants ----

Constant *constant_new_undefined();
Constant *constant_new_null();
Constant *constant_new_false();
Constant *constant_new_true();
Constant *constant_new_int(int32_t i);
Constant *constant_new_uint(uint32_t u);
Constant *constant_new_float(double f);
Constant *constant_new_string(const char *text);               // copies up to the NUL
Constant *constant_new_string2(const char *bytes, int length); // copies exactly these bytes
Constant *constant_new_namespace(const Namespace *ns);         // holds a clone
Constant *constant_clone(const Constant *c);
void constant_free(Constant *c);
// Whether the constant takes an entry of the constant pool (false for null,
// undefined, true, false and the null value).
bool constant_has_index(const Constant *c);
// Whether a constant kind is one of the namespace kinds.
bool constant_is_namespace_kind(int kind);

// ---- key types of the constant pool ----

// uint_type: keys point to a 32-bit value (the int and the uint table).
bool uint_equals(const void *a, const void *b);
uint32_t uint_hash(const void *p);
void *uint_clone(const void *p);
void uint_destroy(void *p);

// float_type: keys point to a double. Two doubles are one key when their
// 64-bit patterns are equal or both are NaN, so 0.0 and -0.0 stay apart and
// all NaNs share one entry; every NaN hashes as the one canonical NaN.
bool float_equals(const void *a, const void *b);
uint32_t float_hash(const void *p);
void *float_clone(const void *p);
void float_destroy(void *p);

extern const KeyType uint_type;
extern const KeyType float_type;
extern const KeyType namespace_type;
extern const KeyType namespace_set_type;
extern const KeyType multiname_type;

// ---- text forms ----

// The word of a namespace kind ("public", "private", ...); "undefined" after
// a message for a kind that is none. A static text.
const char *access2str(int access);

// The results below are new heap texts (malloc) that the caller frees.

// "NULL" for null; otherwise bytes 0x01-0x08 as \digit, tab, newline and
// carriage return as \t \n \r, other control bytes as a backslash and two
// octal digits, bytes 0x7F-0xFF as \xhh.
char *escape_string(const char *text);
char *namespace_tostring(const Namespace *ns);         // "[public]flash.display"
char *namespace_set_tostring(const NamespaceSet *set); // "{[public]a,[private]b}"
char *multiname_tostring(const Multiname *m);          // "<q>[public]flash.display::Sprite"
char *constant_tostring(const Constant *c);            // null after a message for a bad kind

// ---- the one-string syntax ----

// "name" is a package namespace of that name; "[word]name" chooses the kind
// by word ("", "package" or "public", "private", "protected", "explicit",
// "staticprotected", "packageinternal", and "undefined" for 0x08). An unknown
// word prints a message and gives null.
Namespace *namespace_fromstring(const char *text);
// "namespace::name" (or just "name" in the package namespace with the empty
// name) as a QName; null for null text, and null (after the message of
// namespace_fromstring) when the namespace part is malformed.
Multiname *multiname_fromstring(const char *text);

#endif
