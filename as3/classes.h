// Packages and classes: a package block opens a state with its name; a
// class or interface declaration registers its record in pass 1 and makes
// its AbcClass in pass 2, with the initialisers completed at its end. The
// first public subclass of MovieClip becomes the movie's main class.
#ifndef AS3_CLASSES_H
#define AS3_CLASSES_H

#include "as3/abc/abc.h"
#include "as3/registry.h"
#include "as3/state.h"
#include "as3/values.h"

struct ParsedClass;

// One class being compiled, made in pass 1 and found again in pass 2.
struct ClassState {
    ClassInfo *info;
    AbcClass *abc;
    MethodState *init;        // the instance initialiser: member initialisers
    MethodState *static_init; // the class initialiser: static members, class-level code
    ParsedClass *parsed;
    uint8_t has_constructor;
    MethodState *constructor; // the declared constructor's body, from pass 1
};

// The main class ("package.Class", or "Class" at top level); null until
// one is found.
extern char *as3_globalclass;

void startpackage(const char *name);
void endpackage();
void startclass(const Modifiers *mod, const char *name, ClassInfo *extends, List *implements);
void endclass();
// A declaration against the member of that name found in the superclasses.
void check_override(MemberInfo *member, int flags);
void classstate_destroy(ClassState *cls);

#endif
