// The declarations the grammar meets outside the function machinery:
// member and package-level variables (slots), local variables, imports,
// namespaces, and the names of classes in type positions.
#ifndef AS3_DECLARATIONS_H
#define AS3_DECLARATIONS_H

#include "as3/abc/abc.h"
#include "as3/expr.h"
#include "as3/registry.h"
#include "as3/values.h"

// ---- member and package-level variables ----

// The modifiers and the keyword (var 300, const 286) of the slot
// declaration being parsed; inside a class the state's method becomes the
// initialiser its values are computed in.
void setslotstate(const Modifiers *mod, int varconst);
// A trait for a member variable or namespace: in the class (static or
// instance) or in the script of package-level code. `name_out` gets a copy
// of its name, `code_out` the initialiser code its value goes to.
Trait *add_abc_slot(const Modifiers *mod, const char *name, Multiname **name_out, CodeItem ***code_out);
// name [: type] [= value] of a slot declaration; takes the value.
void declare_slot(const char *name, ClassInfo *type, Node *value);

// ---- local variables ----

// name [: type] [= value] of var or const in a body; the code in pass 2.
CodeItem *declare_variable(const char *name, ClassInfo *type, Node *value);

// ---- imports ----

void import_class(const char *name);         // import Name
void import_package_class(SlotInfo *record); // import a.b.Name
void import_package(const char *package);    // import a.b.*
void state_has_imports();
void import_toplevel(const char *package);

// ---- namespaces ----

void declare_namespace(const Modifiers *mod, const char *name, const char *url);
void use_namespace(SlotInfo *record);
void add_active_url(const char *url);

// ---- class names in type positions ----

SlotInfo *class_name(const char *name);                             // Name
SlotInfo *package_and_class(const char *package, const char *name); // a.b.Name

#endif
