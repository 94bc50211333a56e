// Names and types for the grammar actions and the code generators: the
// class or package-level record a bare name stands for under the imports in
// force, the code that pushes it, conversions between static types, and the
// default values of typed variables.
#ifndef AS3_LOOKUP_H
#define AS3_LOOKUP_H

#include "as3/abc/names.h"
#include "as3/registry.h"
#include "as3/values.h"

// The record of a bare name: this package, the explicit imports, the
// wildcard imports in order, the top-level package, the file's own package.
SlotInfo *find_class(const char *name);
// The package of the explicitly imported record of that name, or null.
const char *get_package_from_name(const char *name);
// The packages a name written here may come from, as Namespace records:
// this package, the wildcard imports, "" and the file's own package.
List *get_current_imports();
// Pushes a class or package-level record, typed.
TypedCode push_class(SlotInfo *record);

// Conversions of a value of type `from` on the stack to type `to` (null is
// any type). They take the code and give the code with the conversion.
CodeItem *converttype(CodeItem *c, ClassInfo *from, ClassInfo *to);
CodeItem *coerce_to_type(CodeItem *c, ClassInfo *type);
// A default value must fit the declared type.
void check_constant_against_type(ClassInfo *type, const Constant *c);
// The default value of a typed variable, appended.
CodeItem *defaultvalue(CodeItem *c, ClassInfo *type);
// A constant converted at compile time to a slot's type as the player would
// convert it on storing, or null when only the player can (then the value
// is stored by code).
Constant *constant_convert(const Constant *c, ClassInfo *type);

// ---- ABC names of members ----

// The namespace of a member's ABC name: its own text for an explicit
// namespace, "package:Class" of its class for protected members, the class's
// own namespace for private ones, "" for the rest.
Namespace member_namespace(uint8_t access, const char *ns, const ClassInfo *cls);
// The qualified name of a registry member (a new record).
Multiname *member_qname(const MemberInfo *m);
// "package:Class" (":Class" at top level).
char *class_namespace_name(const ClassInfo *cls);
// The namespaces a name bound late is looked up in: the current class's
// private namespace, the protected namespaces of the class and its
// superclasses, the package-internal and the public namespace. A new set.
NamespaceSet *late_namespace_set();
Multiname *late_multiname(const char *name); // a new Multiname over that set

#endif
