// The expression forms that the grammar turns into code at once, as the
// leaves of expression trees: new, delete, and the array, object and
// regular-expression literals. The operators themselves are node kinds
// (expr.h). All of it runs in pass 2.
#ifndef AS3_OPERATORS_H
#define AS3_OPERATORS_H

#include "as3/expr.h"
#include "as3/values.h"

// new E(args); takes the tree of E.
TypedCode new_expression(Node *cls, CodeAndNumber args);
// delete E; takes the tree of E.
TypedCode delete_expression(Node *operand);
// [a, b, ...]
TypedCode array_literal(CodeAndNumber elements);
// {k: v, ...}: the keys and values pushed in turn.
TypedCode object_literal(CodeAndNumber pairs);
// The push of an object literal's key.
CodeItem *object_key(const char *name, int length);
// /pattern/options
TypedCode regexp_literal(const char *pattern, const char *options);

#endif
