// Expression trees of the second pass. The grammar builds a tree of nodes
// for every expression instead of emitting its code at once, because the
// code depends on where the expression stands: a statement only executes it
// for its effects, an argument reads it (pushes its value), the left side of
// an assignment is written to, and a default value must be known while
// compiling. Each kind of node therefore has four operations, and one of the
// entry points below runs one of them on the root and frees the tree.
//
// Leaves are constants, code that the grammar generated already (variable
// reads, calls, member accesses) with its static type, and the empty
// expression. Operator kinds call the operations of their children.
//
// Adding an operator: define its NodeType (name, flags 1, the four
// operations) beside the others in operators.cpp and declare it here; the
// grammar builds it with mknode1/mknode2/mknode3.
#ifndef AS3_EXPR_H
#define AS3_EXPR_H

#include <cstdio>

#include "as3/abc/code.h"
#include "as3/abc/names.h"
#include "as3/values.h"

struct ClassInfo;

// The eval result of what is no compile-time constant.
inline constexpr int CONSTANT_UNKNOWN = 0x55;

struct Node;

struct NodeType {
    const char *name; // for the tree dump
    int flags;        // 1 for operators (nodes with children), 0 for leaves
    // Code that stores the value on top of the stack into what the node
    // denotes, with the node's type.
    TypedCode (*write)(Node *n);
    // Code that pushes the value, with its static type.
    TypedCode (*read)(Node *n);
    // Code that evaluates for the effects only, leaving the stack as it was.
    CodeItem *(*exec)(Node *n);
    // The compile-time value, or a constant of kind CONSTANT_UNKNOWN.
    Constant (*eval)(Node *n);
};

struct Node {
    const NodeType *type;
    Node *parent; // always null
    Node **child; // operators: num_children entries and a null
    int num_children;
    int depth; // 1 for a leaf, one more than the deepest child otherwise
    union {
        TypedCode code;  // node_code: owned until read
        Constant *value; // node_const: owned by the node
    };
};

// Leaves.
extern const NodeType node_const; // a literal constant
extern const NodeType node_code;  // generated code with its type
extern const NodeType node_dummy; // the empty expression

// Operators (their code is in operators.cpp).
extern const NodeType node_plus, node_minus, node_multiply, node_div, node_mod, node_neg;
extern const NodeType node_lplusplus, node_lminusminus, node_rplusplus, node_rminusminus;
extern const NodeType node_lt, node_gt, node_le, node_ge, node_eqeq, node_eqeqeq, node_noteqeq, node_noteq;
extern const NodeType node_oror, node_andand, node_not;
extern const NodeType node_bitnot, node_bitand, node_bitxor, node_bitor, node_shr, node_shl, node_ushr;
extern const NodeType node_in, node_as, node_instanceof, node_is, node_typeof, node_void;
extern const NodeType node_arraylookup;
extern const NodeType node_muleq, node_modeq, node_shleq, node_shreq, node_ushreq, node_diveq;
extern const NodeType node_bitoreq, node_bitxoreq, node_bitandeq, node_pluseq, node_minuseq;
extern const NodeType node_tenary;
extern const NodeType node_comma;  // a, b, ...: the value of the last
extern const NodeType node_assign; // a = b

// Trees deeper than this are refused ("expression too deeply nested"), so
// that the operations, which recurse, stay within the stack.
inline constexpr int MAX_EXPRESSION_DEPTH = 5000;

// ---- constructors; a tree belongs to whoever holds its root ----

Node *mknode1(const NodeType *kind, Node *a);
Node *mknode2(const NodeType *kind, Node *a, Node *b);
Node *mknode3(const NodeType *kind, Node *a, Node *b, Node *c);
// A node of any number of children (the comma), starting with one.
Node *mkmultinode(const NodeType *kind, Node *first);
Node *multinode_extend(Node *n, Node *child);
Node *mkcodenode(TypedCode code); // takes the code
Node *mkconstnode(Constant *c);   // takes the constant
Node *mkstringnode(const char *text);
Node *mkdummynode();

Node *mkaddnode(Node *a, Node *b);

// ---- helpers of the node operations ----

TypedCode typed_code(CodeItem *c, ClassInfo *t);
TypedCode node_read_child(Node *n, int i);
CodeItem *node_exec_child(Node *n, int i);
[[noreturn]] TypedCode node_cannot_assign(Node *n); // "can't assign to this expression"
Constant node_no_eval(Node *n);                     // no compile-time constant
Constant constant_unknown();

// ---- entry points: each runs one operation on the root, then frees the
// whole tree ----

// A constant root is pushed with push_constant; otherwise its read.
TypedCode node_read(Node *n);
CodeItem *node_exec(Node *n);
TypedCode node_write(Node *n);
Constant node_eval(Node *n); // CONSTANT_UNKNOWN for no constant
void node_free(Node *n);

// ---- constants ----

// The code that pushes a constant, with its type: pushint for every int,
// pushuint for every uint (operands inside a tree use the short forms).
TypedCode push_constant(const Constant *c);
int32_t constant_to_int(const Constant *c);
double constant_to_float(const Constant *c);
// Frees what a constant held by value owns (its string or namespace).
void constant_clear(Constant *c);
// A heap copy of a constant held by value, which it takes over.
Constant *constant_take(Constant c);

// The text ECMAScript gives a number ("1.5", "NaN", "-Infinity", "1e+21").
char *number_to_string(double d);

// ---- assigning ----

// Turns the read R of an lvalue into the code that stores into it. V is the
// code of the new value: with justassign it computes the value from
// nothing, otherwise it turns the old value on the stack into the new one.
// With pushvalue the code leaves a value on the stack: the old one with
// readbefore, else the new one. Takes R and V.
CodeItem *toreadwrite(CodeItem *r, CodeItem *v, bool justassign, bool readbefore, bool pushvalue);

// ---- diagnostics ----

void node_dump(Node *n); // on standard output
void node_dump2(Node *n, const char *prefix, const char *child_prefix, FILE *fo);

#endif
