// The leaves of expressions that the grammar builds from names: a bare
// identifier (a variable, slot, member, class or package-level record, a
// package, or a name bound late), member accesses, calls, super accesses
// and the arguments object. All of it runs in pass 2.
#ifndef AS3_ACCESS_H
#define AS3_ACCESS_H

#include "as3/expr.h"
#include "as3/state.h"
#include "as3/values.h"

// The type of a class value (its pseudo class): the class it stands for;
// null for any other type.
ClassInfo *class_of_pseudo(const ClassInfo *t);

// getlocal of the variable, typed.
Node *var_read(const Variable *v);
Node *resolve_identifier(const char *name);
// object.name
TypedCode member_access(Node *object, const char *name);
// super.name
TypedCode super_member(const char *name);
// f(args): a property call, a super call or a call of a function value.
TypedCode function_call(Node *callee, CodeAndNumber args);
// super(args) in a constructor.
TypedCode super_call(CodeAndNumber args);
// The arguments object of the current body.
TypedCode arguments_object();

#endif
