// The grammar's actions that are more than a call of the compiler's
// operations: the statements that join code, the ends of function bodies,
// metadata, variable reads, and the forms whose code is still to come.
#ifndef AS3_GRAMMAR_H
#define AS3_GRAMMAR_H

#include "as3/abc/code.h"
#include "as3/expr.h"
#include "as3/registry.h"
#include "as3/state.h"
#include "as3/values.h"

// Values are only computed in pass 2.
#define P2 (as3_pass == 2)

// Forms the language has and the compiler refuses: errors in pass 1.
void qualified_name_error(); // ns::name
void dictionary_key_error(); // a number as an object literal's key

Modifiers modifier(int flag);
// A class or type value of the grammar (an unresolved name in pass 1).
inline ClassInfo *type_of(SlotInfo *s)
{
    return static_cast<ClassInfo *>(s);
}
Constant *constant_nan();

// ---- program structure ----

int start_metadata();
void end_metadata(int saved_pass);
// A statement at file or package level, and one in a class body.
void package_code(CodeItem *c);
void class_code(CodeItem *c);

// ---- statements ----

// The end of a scope opened by a block: its variables, then the state.
CodeItem *end_block(CodeItem *c);
CodeItem *if_statement(TypedCode condition, CodeItem *then_code, CodeItem *else_code);

// ---- names ----

Node *variable_read(const char *name);
Node *arguments_read();

// ---- functions ----

Param *new_param(char *name, ClassInfo *type, Constant *value); // takes the name
Constant *default_value(Node *value);
void function_declaration(const Modifiers *mod, int getset, char *name, ParamList *params, ClassInfo *type,
                          CodeItem *body);
TypedCode inner_function_end(char *name, ParamList *params, ClassInfo *type, CodeItem *body);
void interface_method(Modifiers *mod, int getset, char *name, ParamList *params, ClassInfo *type);

#endif
