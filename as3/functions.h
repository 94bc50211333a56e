// Function bodies: methods, constructors, getters and setters,
// package-level functions, inner functions (closures) and interface
// methods. The grammar opens a body with startfunction or innerfunction and
// closes it with endfunction, in both passes. Pass 1 registers the function
// and decides where its variables live: in registers, or, when inner
// functions use them, in the slots of an activation object. Pass 2 makes the
// method with its trait, parameter types and defaults, and the prologue that
// sets up scopes, inner functions and captured parameters.
//
// Register 0 of a body is "this" (the receiver; the class itself for static
// methods), the parameters follow from register 1.
#ifndef AS3_FUNCTIONS_H
#define AS3_FUNCTIONS_H

#include "as3/abc/abc.h"
#include "as3/registry.h"
#include "as3/state.h"
#include "as3/values.h"

// The grammar tokens that tell getters and setters apart.
inline constexpr int GETSET_GET = 305;
inline constexpr int GETSET_SET = 289;

MemberInfo *registerfunction(int getset, const Modifiers *mod, const char *name, const ParamList *params,
                             ClassInfo *return_type);
void startfunction(const Modifiers *mod, int getset, const char *name, const ParamList *params,
                   ClassInfo *return_type);
void innerfunction(const char *name, const ParamList *params, ClassInfo *return_type);
void function_initvars(MethodState *method, bool has_params, const ParamList *params, const Modifiers *mod,
                       bool declare_this);
CodeItem *add_scope_code(CodeItem *c, MethodState *method, bool create);
CodeItem *method_header(MethodState *method);
AbcMethod *endfunction(const Modifiers *mod, int getset, const char *name, const ParamList *params,
                       ClassInfo *return_type, CodeItem *body);

#endif
