// The order in which the classes of a compilation are created, and the
// script code that creates them. A class must be created after its
// superclass and interfaces and, where possible, after the classes its
// static initialiser uses: the player runs that initialiser at creation.
#ifndef AS3_INITCODE_H
#define AS3_INITCODE_H

#include "as3/abc/abc.h"
#include "as3/registry.h"

struct ParsedClass {
    ClassInfo *cls;
    Dict *deep_dependencies;   // ParsedClass -> ClassInfo: created before this one
    Dict *static_dependencies; // the same, for what the static initialiser needs
    Dict *static_uses;         // ClassInfo -> ClassInfo: named by the static initialiser
    AbcClass *abc;
};

ParsedClass *parsedclass_new(ClassInfo *cls, AbcClass *abc);
void parsedclass_free(ParsedClass *p);
// The static initialiser of the class names this class.
void parsedclass_add_dependency(ParsedClass *p, ClassInfo *cls);

// The classes in creation order: a new array ending with a null entry.
ParsedClass **initcode_sort_classlist(List *classes);
// Enters the classes into the script's file in creation order, and makes
// the script's code: its own scope, the code it holds already, the code
// that creates each class and stores it in the script's class trait, and
// the scope popped again. What runs after the classes is appended to it.
void initcode_add_classlist(AbcScript *script, List *classes);

#endif
