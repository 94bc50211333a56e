// The code of the operator nodes: arithmetic, comparisons, logic, bits,
// type tests, element access, assignment with an operator, increments, the
// conditional operator; and folding of constant sums.
//
// Arithmetic follows the player's Number semantics: + - * and unary minus
// of int operands compute in doubles (2147483647 + 1 is 2147483648), so
// they use add, subtract, multiply and negate, never their _i forms, which
// wrap. Only an int variable incremented or changed by += or -= with an
// int right side uses the _i forms, since the store wraps the value anyway.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "as3/access.h"
#include "as3/common.h"
#include "as3/expr.h"
#include "as3/lookup.h"
#include "as3/registry.h"
#include "as3/state.h"
#include "base/mem.h"

namespace
{

// True for int and for uint. An untyped operand, which is null, is neither.
bool is_int(const ClassInfo *t)
{
    return t && (t == registry_getintclass() || t == registry_getuintclass());
}

bool is_number(const ClassInfo *t)
{
    return is_int(t) || t == registry_getnumberclass();
}

bool is_xml(const ClassInfo *t)
{
    return t && (t == registry_getxmlclass() || t == registry_getxmllistclass());
}

// The common type of two operand values: of a sum, or of the two values
// that &&, || and ?: choose between.
ClassInfo *join_types(ClassInfo *a, ClassInfo *b, const NodeType *kind)
{
    // A choice between values never widens: an int and a Number give an untyped result, not a
    // Number.
    if (kind != &node_plus)
        return a == b ? a : nullptr;
    if (is_xml(a) && is_xml(b))
        return registry_getobjectclass();
    // Even int + int is a Number, since the sum can leave the int range.
    if (is_number(a) && is_number(b))
        return registry_getnumberclass();
    // Tested before the strings, so a Date plus a String is typed Object.
    if (a == registry_getdateclass() || b == registry_getdateclass())
        return registry_getobjectclass();
    // A String sum is typed void (it converts to String and Boolean only),
    // and a sum with one is one too.
    auto stringlike = [](const ClassInfo *t) {
        return t == registry_getstringclass() || t == registry_getvoidclass();
    };
    if (stringlike(a) || stringlike(b))
        return registry_getvoidclass();
    // With an untyped side, the sum may turn out a number or a string at run time.
    if (!a || !b)
        return nullptr;
    return registry_getobjectclass();
}

// Used when the value is not wanted: the operands run from left to right for their effects, and
// the operator itself adds no instruction.
CodeItem *exec_children(Node *n)
{
    CodeItem *c = nullptr;
    for (int i = 0; i < n->num_children; i++)
        c = code_append(c, node_exec_child(n, i));
    return c;
}

// ---- operators that read their operands and apply instructions ----

enum class Result { number, boolean, integer, uinteger, string, sum, as_type, any };

// One operator that reads its operands and applies a single instruction. A row is found by the
// address of its kind, so the names of the node types play no part.
struct PlainOperator {
    const NodeType *kind;
    uint8_t op;     // the instruction
    uint8_t negate; // followed by not
    Result result;
};

// There is no instruction for != or !==: they are equals and strictequals with a not behind. The
// result column gives the static type, which is Number for arithmetic even on ints and uint for
// >>> alone.
const PlainOperator plain_operators[] = {
    {&node_plus, OPCODE_add, 0, Result::sum},
    {&node_minus, OPCODE_subtract, 0, Result::number},
    {&node_multiply, OPCODE_multiply, 0, Result::number},
    {&node_div, OPCODE_divide, 0, Result::number},
    {&node_mod, OPCODE_modulo, 0, Result::number},
    {&node_lt, OPCODE_lessthan, 0, Result::boolean},
    {&node_gt, OPCODE_greaterthan, 0, Result::boolean},
    {&node_le, OPCODE_lessequals, 0, Result::boolean},
    {&node_ge, OPCODE_greaterequals, 0, Result::boolean},
    {&node_eqeq, OPCODE_equals, 0, Result::boolean},
    {&node_eqeqeq, OPCODE_strictequals, 0, Result::boolean},
    {&node_noteq, OPCODE_equals, 1, Result::boolean},
    {&node_noteqeq, OPCODE_strictequals, 1, Result::boolean},
    {&node_bitand, OPCODE_bitand, 0, Result::integer},
    {&node_bitxor, OPCODE_bitxor, 0, Result::integer},
    {&node_bitor, OPCODE_bitor, 0, Result::integer},
    {&node_shr, OPCODE_rshift, 0, Result::integer},
    {&node_shl, OPCODE_lshift, 0, Result::integer},
    {&node_ushr, OPCODE_urshift, 0, Result::uinteger},
    {&node_in, OPCODE_in, 0, Result::boolean},
    {&node_instanceof, OPCODE_instanceof, 0, Result::boolean},
    {&node_is, OPCODE_istypelate, 0, Result::boolean},
    {&node_as, OPCODE_astypelate, 0, Result::as_type},
    {&node_not, OPCODE_not, 0, Result::boolean},
    {&node_bitnot, OPCODE_bitnot, 0, Result::integer},
    {&node_typeof, OPCODE_typeof, 0, Result::string},
    {&node_neg, OPCODE_negate, 0, Result::number},
};

// An operator that uses plain_read but has no row ends the compilation here, so a new one needs
// both its NodeType and its row.
const PlainOperator &plain_operator(const NodeType *kind)
{
    for (const PlainOperator &row : plain_operators)
        if (row.kind == kind)
            return row;
    as3_error("internal error: no code for the operator %s", kind->name);
}

// The static type of the value the instruction leaves. Only a sum and as depend on the operand
// types; the others have a fixed type.
ClassInfo *result_type(const PlainOperator &row, ClassInfo *left, ClassInfo *right)
{
    switch (row.result) {
    case Result::number:
        return registry_getnumberclass();
    case Result::boolean:
        return registry_getbooleanclass();
    case Result::integer:
        return registry_getintclass();
    case Result::uinteger:
        return registry_getuintclass();
    case Result::string:
        return registry_getstringclass();
    case Result::sum:
        return join_types(left, right, &node_plus);
    case Result::as_type:
        // The right operand of as is a class object; class_of_pseudo leads from its type to the
        // class whose instances it makes.
        return class_of_pseudo(right);
    case Result::any:
        break;
    }
    return nullptr;
}

// The left operand is pushed before the right one, which is both the order of evaluation and the
// order in which the instruction expects them.
TypedCode plain_read(Node *n)
{
    const PlainOperator &row = plain_operator(n->type);
    TypedCode a = node_read_child(n, 0);
    ClassInfo *right = nullptr;
    CodeItem *c = a.c;
    // A unary operator has one child, and right stays null.
    if (n->num_children > 1) {
        TypedCode b = node_read_child(n, 1);
        c = code_append(c, b.c);
        right = b.t;
    }
    c = add_opcode(c, row.op);
    if (row.negate)
        c = abc_not(c);
    return typed_code(c, result_type(row, a.t, right));
}

// ---- folding ----

// The text a constant gives in a string concatenation.
std::string concatenated_text(const Constant *c)
{
    switch (c->type) {
    case CONSTANT_STRING:
        // Built from the length, so a NUL byte does not cut the text short.
        return std::string(c->s->str, static_cast<size_t>(c->s->len));
    case CONSTANT_FLOAT: {
        char *s = number_to_string(c->f);
        std::string r = s;
        std::free(s);
        return r;
    }
    default: {
        char *s = constant_tostring(c);
        std::string r = s ? s : "";
        std::free(s);
        return r;
    }
    }
}

bool is_int_constant(const Constant &c)
{
    return c.type == CONSTANT_INT || c.type == CONSTANT_UINT;
}

// An int constant when the value is one, a double otherwise (-0 included).
Constant number_constant(double d)
{
    Constant c = {};
    // NaN fails the range comparisons, and so do the infinities. -0 passes them and equals its own
    // truncation, so it takes the sign test to send it to the double branch.
    if (d >= INT32_MIN && d <= INT32_MAX && d == std::trunc(d) && !(d == 0 && std::signbit(d))) {
        c.type = CONSTANT_INT;
        c.i = static_cast<int32_t>(d);
    } else {
        c.type = CONSTANT_FLOAT;
        c.f = d;
    }
    return c;
}

// Folds an integer constant plus a number, or a string plus any constant. Other pairs give an
// unknown constant and are added at run time. Nested sums fold from the inside: "a" + 1 + 2
// becomes "a1" and then "a12".
Constant plus_eval(Node *n)
{
    Constant left = n->child[0]->type->eval(n->child[0]);
    if (left.type == CONSTANT_UNKNOWN)
        return left;
    Constant right = n->child[1]->type->eval(n->child[1]);
    Constant r = constant_unknown();
    if (right.type == CONSTANT_UNKNOWN) {
        // not constant
    } else if (is_int_constant(left) && (is_int_constant(right) || right.type == CONSTANT_FLOAT)) {
        // Values, not bit patterns, and no wrapping: a sum beyond the int
        // range is a Number.
        r = number_constant(constant_to_float(&left) + constant_to_float(&right));
        // number_constant turns the sum of 1 and 2.0 into the int 3; with a Number on the right
        // the result must stay a Number, so it becomes 3.0 again.
        if (right.type == CONSTANT_FLOAT && r.type == CONSTANT_INT) {
            r.type = CONSTANT_FLOAT;
            r.f = r.i;
        }
    } else if (left.type == CONSTANT_STRING) {
        // Number texts are joined here, not values: the left side is a string, so "1" + 2 is "12".
        std::string s = concatenated_text(&left) + concatenated_text(&right);
        r.type = CONSTANT_STRING;
        // The result has its own copy of the text, so clearing the operands below does not touch
        // it.
        r.s = string_new3(s.data(), static_cast<int>(s.size()));
    }
    constant_clear(&left);
    constant_clear(&right);
    return r;
}

// ---- void ----

TypedCode void_read(Node *n)
{
    // The operand runs for its effects only, and undefined is pushed as the value of the
    // expression.
    return typed_code(abc_pushundefined(node_exec_child(n, 0)), nullptr);
}

// ---- a[i] ----

TypedCode arraylookup_read(Node *n)
{
    TypedCode a = node_read_child(n, 0);
    TypedCode i = node_read_child(n, 1);
    // The element name is bound late over the namespaces a name written
    // here may stand for: public members and dynamic properties of any
    // object, whatever its static type.
    Multiname *m = static_cast<Multiname *>(jal_calloc(sizeof(Multiname)));
    // The name comes from the stack at run time. The object is pushed first and the index on top
    // of it, and getproperty takes both.
    m->type = MULTINAMEL;
    m->namespace_set = late_namespace_set();
    CodeItem *c = abc_getproperty2(code_append(a.c, i.c), m);
    // The record was made here and is freed here, once the instruction has been built from it.
    multiname_destroy(m);
    return typed_code(c, nullptr);
}

[[noreturn]] TypedCode arraylookup_write(Node *)
{
    as3_error("not implemented yet");
}

// ---- assignment with an operator ----

enum class Back { from_int, from_uint, from_number, sum };

// One assigning operator: the instruction that computes the new value, and the type that value has
// before it is converted to the variable's type.
struct CompoundOperator {
    const NodeType *kind;
    uint8_t op;
    uint8_t op_int; // for an int variable and an int right side (0: none)
    Back back;      // the type the result is converted from
};

// A sum of two 32-bit values is exact in a double, so it wraps to the same int either way. A
// product can pass 2^53 and lose low bits, so a wrapping multiply would not be equivalent to
// multiply and a conversion.
const CompoundOperator compound_operators[] = {
    {&node_muleq, OPCODE_multiply, 0, Back::from_number},
    {&node_modeq, OPCODE_modulo, 0, Back::from_number},
    {&node_diveq, OPCODE_divide, 0, Back::from_number},
    {&node_shleq, OPCODE_lshift, 0, Back::from_int},
    {&node_shreq, OPCODE_rshift, 0, Back::from_int},
    {&node_ushreq, OPCODE_urshift, 0, Back::from_uint},
    {&node_bitandeq, OPCODE_bitand, 0, Back::from_int},
    {&node_bitxoreq, OPCODE_bitxor, 0, Back::from_int},
    {&node_bitoreq, OPCODE_bitor, 0, Back::from_int},
    {&node_pluseq, OPCODE_add, OPCODE_add_i, Back::sum},
    {&node_minuseq, OPCODE_subtract, OPCODE_subtract_i, Back::from_number},
};

// Builds left op= right. toreadwrite makes a read and a store out of the code that reads the left
// side, with v between them. So v starts with the right operand and relies on the old left value
// lying beneath it on the stack. The type given back is that of the left side, since the value is
// converted to it.
CodeItem *compound(Node *n, bool pushvalue, ClassInfo **type)
{
    const CompoundOperator *row = nullptr;
    for (const CompoundOperator &r : compound_operators)
        if (r.kind == n->type)
            row = &r;
    if (!row)
        as3_error("internal error: no code for the operator %s", n->type->name);
    TypedCode left = node_read_child(n, 0);
    TypedCode right = node_read_child(n, 1);
    CodeItem *v;
    // A uint on the right qualifies too, as 32-bit addition gives the same bits for signed and
    // unsigned operands. A uint variable takes the other branch and is converted back from Number.
    if (row->op_int && left.t == registry_getintclass() && is_int(right.t)) {
        // The int store wraps, so the wrapping instruction gives the same.
        v = add_opcode(right.c, row->op_int);
    } else {
        v = add_opcode(right.c, row->op);
        ClassInfo *from = nullptr;
        switch (row->back) {
        case Back::from_int:
            from = registry_getintclass();
            break;
        case Back::from_uint:
            from = registry_getuintclass();
            break;
        case Back::from_number:
            // With an int x of 3, x *= 1.5 computes the Number 4.5, and the conversion to int
            // stores 4.
            from = registry_getnumberclass();
            break;
        case Back::sum:
            // For a String variable the sum is typed void, which converttype turns into a
            // coerce_s.
            from = join_types(left.t, right.t, &node_plus);
            break;
        }
        v = converttype(v, from, left.t);
    }
    *type = left.t;
    return toreadwrite(left.c, v, false, false, pushvalue);
}

// As an expression: the new value stays on the stack.
TypedCode compound_read(Node *n)
{
    ClassInfo *t;
    CodeItem *c = compound(n, true, &t);
    return typed_code(c, t);
}

// As a statement: no value is left behind, so the type is not needed.
CodeItem *compound_exec(Node *n)
{
    ClassInfo *t;
    return compound(n, false, &t);
}

// ---- ++ and -- ----

struct Step {
    // One form of ++ or --. up separates ++ from --; postfix means that the expression has the old
    // value, not the new one.
    const NodeType *kind;
    bool up;
    bool postfix;
};

// The l forms have the operator on the left of the operand, as in ++i; the r forms have it on the
// right, as in i++.
const Step steps[] = {
    {&node_lplusplus, true, false},
    {&node_rplusplus, true, true},
    {&node_lminusminus, false, false},
    {&node_rminusminus, false, true},
};

// The register is an operand of the general getlocal, but part of the opcode for registers 0 to 3:
// getlocal_2 gives 2.
int getlocalnr(const CodeItem *c)
{
    if (c->opcode == OPCODE_getlocal)
        return static_cast<int>(code_operand_int(c, 0));
    if (c->opcode >= OPCODE_getlocal_0 && c->opcode <= OPCODE_getlocal_3)
        return c->opcode - OPCODE_getlocal_0;
    as3_error("Internal error: opcode %02x is not a getlocal call", c->opcode);
}

// Builds ++ and --. An int or Number in a register is changed in place by one instruction;
// anything else is read, changed and stored through toreadwrite. The type given back is that of
// the operand.
CodeItem *step(Node *n, bool pushvalue, ClassInfo **type)
{
    const Step *s = nullptr;
    for (const Step &row : steps)
        if (row.kind == n->type)
            s = &row;
    if (!s)
        as3_error("internal error: no code for the operator %s", n->type->name);
    TypedCode r = node_read_child(n, 0);
    *type = r.t;
    bool int_local = r.t == registry_getintclass();
    // The read must be a single getlocal, which the missing prev shows. uint and untyped variables
    // are kept out, since the in-place instructions leave an int or a Number and would skip the
    // conversion back to the variable's type.
    if (r.c && !r.c->prev && is_getlocal(r.c) && (int_local || r.t == registry_getnumberclass())) {
        int reg = getlocalnr(r.c);
        // The register number is known by now, and the new code names the register itself, so the
        // read is dropped.
        code_free(r.c);
        auto change = [&](CodeItem *c) {
            return int_local ? (s->up ? abc_inclocal_i(c, reg) : abc_declocal_i(c, reg))
                             : (s->up ? abc_inclocal(c, reg) : abc_declocal(c, reg));
        };
        if (!pushvalue)
            return change(nullptr);
        // The old value is pushed before the register changes: with i at 5, i++ leaves 5 on the
        // stack and 6 in the register.
        if (s->postfix)
            return change(abc_getlocal(nullptr, reg));
        // The register changes first: with i at 5, ++i leaves 6 in both places.
        return abc_getlocal(change(nullptr), reg);
    }
    CodeItem *v;
    if (is_int(r.t)) {
        v = s->up ? abc_increment_i(nullptr) : abc_decrement_i(nullptr);
        // A uint needs the way back: 2147483647 plus 1 wraps to the int -2147483648, and convert_u
        // makes it 2147483648. For an int this adds nothing.
        v = converttype(v, registry_getintclass(), r.t);
    } else {
        v = s->up ? abc_increment(nullptr) : abc_decrement(nullptr);
        // Computed as a Number, then converted to the variable's own type; an untyped variable
        // gets a coerce_a.
        v = converttype(v, registry_getnumberclass(), r.t);
    }
    return toreadwrite(r.c, v, false, s->postfix, pushvalue);
}

TypedCode step_read(Node *n)
{
    ClassInfo *t;
    CodeItem *c = step(n, true, &t);
    return typed_code(c, t);
}

CodeItem *step_exec(Node *n)
{
    ClassInfo *t;
    return step(n, false, &t);
}

// ---- && and || ----

CodeItem *branch_to_label(CodeItem *branch, CodeItem *c)
{
    // The branch was made with a null target because its destination did not exist yet. The label
    // becomes the last item of the code, so what the caller appends next runs on both paths.
    c = abc_label(c);
    branch->branch = c;
    return c;
}

// The code is: a, dup, branch to the end, pop, b, end. The right side runs only when the left one
// does not settle the result, and either way one value is left: 0 && f() gives 0 and never calls
// f.
TypedCode logical_read(Node *n)
{
    bool is_and = n->type == &node_andand;
    TypedCode a = node_read_child(n, 0);
    TypedCode b = node_read_child(n, 1);
    ClassInfo *t = join_types(a.t, b.t, n->type);
    // Converted before the dup, so the value that skips the right side has the same type at the
    // label as the one from the right side. The branch consumes the copy.
    CodeItem *c = abc_dup(converttype(a.c, a.t, t));
    CodeItem *branch = c = is_and ? abc_iffalse(c, nullptr) : abc_iftrue(c, nullptr);
    // The left value was not the result, so it makes room for the right one.
    c = abc_pop(c);
    c = code_append(c, converttype(b.c, b.t, t));
    return typed_code(branch_to_label(branch, c), t);
}

// Without a wanted value there is nothing to dup or pop: the branch consumes the left value, and
// the right side is run for its effects.
CodeItem *logical_exec(Node *n)
{
    bool is_and = n->type == &node_andand;
    TypedCode a = node_read_child(n, 0);
    CodeItem *branch = is_and ? abc_iffalse(a.c, nullptr) : abc_iftrue(a.c, nullptr);
    CodeItem *c = code_append(branch, node_exec_child(n, 1));
    return branch_to_label(branch, c);
}

// ---- c ? a : b ----

TypedCode tenary_read(Node *n)
{
    TypedCode cond = node_read_child(n, 0);
    TypedCode a = node_read_child(n, 1);
    TypedCode b = node_read_child(n, 2);
    // The two branches meet at one label, so both values are converted to this common type.
    ClassInfo *t = join_types(a.t, b.t, &node_tenary);
    CodeItem *otherwise = abc_iffalse(cond.c, nullptr);
    CodeItem *c = code_append(otherwise, converttype(a.c, a.t, t));
    // Ends the first branch; without it, control would run on into the code of the second one.
    CodeItem *jump = c = abc_jump(c, nullptr);
    // The label comes after the jump, so a false condition lands directly on the second branch.
    c = branch_to_label(otherwise, c);
    c = code_append(c, converttype(b.c, b.t, t));
    return typed_code(branch_to_label(jump, c), t);
}

CodeItem *tenary_exec(Node *n)
{
    // The same layout as tenary_read, but the branches leave no value, so there is no type to
    // agree on.
    TypedCode cond = node_read_child(n, 0);
    CodeItem *otherwise = abc_iffalse(cond.c, nullptr);
    CodeItem *c = code_append(otherwise, node_exec_child(n, 1));
    CodeItem *jump = c = abc_jump(c, nullptr);
    c = branch_to_label(otherwise, c);
    c = code_append(c, node_exec_child(n, 2));
    return branch_to_label(jump, c);
}

} // namespace

// Operators that share plain_read, which looks up the instruction in plain_operators by the
// address of the node type. They cannot be assigned to and are not folded.
#define PLAIN_OPERATOR(kind, text)                                                                           \
    const NodeType kind = {text, 1, node_cannot_assign, plain_read, exec_children, node_no_eval}
// Operators built by compound, which finds its row in compound_operators; read and exec differ
// only in whether the new value is kept.
#define COMPOUND_OPERATOR(kind, text)                                                                        \
    const NodeType kind = {text, 1, node_cannot_assign, compound_read, compound_exec, node_no_eval}
// The four forms of ++ and --, told apart by the table steps.
#define STEP_OPERATOR(kind, text)                                                                            \
    const NodeType kind = {text, 1, node_cannot_assign, step_read, step_exec, node_no_eval}

// Written out because its last entry differs: plus_eval folds constant sums. When it gives an
// unknown constant, plain_read's code does the addition.
const NodeType node_plus = {"plus", 1, node_cannot_assign, plain_read, exec_children, plus_eval};
PLAIN_OPERATOR(node_minus, "minus");
PLAIN_OPERATOR(node_multiply, "multiply");
PLAIN_OPERATOR(node_div, "div");
PLAIN_OPERATOR(node_mod, "mod");
PLAIN_OPERATOR(node_lt, "lt");
PLAIN_OPERATOR(node_gt, "gt");
PLAIN_OPERATOR(node_le, "le");
PLAIN_OPERATOR(node_ge, "ge");
PLAIN_OPERATOR(node_eqeq, "eqeq");
PLAIN_OPERATOR(node_eqeqeq, "eqeqeq");
PLAIN_OPERATOR(node_noteqeq, "noteqeq");
PLAIN_OPERATOR(node_noteq, "noteq");
PLAIN_OPERATOR(node_not, "not");
PLAIN_OPERATOR(node_bitnot, "bitnot");
PLAIN_OPERATOR(node_bitand, "bitand");
PLAIN_OPERATOR(node_bitxor, "bitxor");
PLAIN_OPERATOR(node_bitor, "bitor");
PLAIN_OPERATOR(node_shr, "shr");
PLAIN_OPERATOR(node_shl, "shl");
PLAIN_OPERATOR(node_ushr, "ushr");
PLAIN_OPERATOR(node_in, "in");
PLAIN_OPERATOR(node_as, "as");
PLAIN_OPERATOR(node_instanceof, "instanceof");
PLAIN_OPERATOR(node_is, "is");
PLAIN_OPERATOR(node_typeof, "typeof");
PLAIN_OPERATOR(node_neg, "neg");
const NodeType node_void = {"void", 1, node_cannot_assign, void_read, exec_children, node_no_eval};
const NodeType node_arraylookup = {"arraylookup", 1,           arraylookup_write, arraylookup_read,
                                   exec_children, node_no_eval};
STEP_OPERATOR(node_lplusplus, "lplusplus");
STEP_OPERATOR(node_lminusminus, "lminusminus");
STEP_OPERATOR(node_rplusplus, "rplusplus");
STEP_OPERATOR(node_rminusminus, "rminusminus");
COMPOUND_OPERATOR(node_muleq, "muleq");
COMPOUND_OPERATOR(node_modeq, "modeq");
COMPOUND_OPERATOR(node_shleq, "shleq");
COMPOUND_OPERATOR(node_shreq, "shreq");
COMPOUND_OPERATOR(node_ushreq, "ushreq");
COMPOUND_OPERATOR(node_diveq, "diveq");
COMPOUND_OPERATOR(node_bitoreq, "bitoreq");
COMPOUND_OPERATOR(node_bitxoreq, "bitxoreq");
COMPOUND_OPERATOR(node_bitandeq, "bitandeq");
COMPOUND_OPERATOR(node_pluseq, "pluseq");
COMPOUND_OPERATOR(node_minuseq, "minuseq");
// Both share their functions, which compare the node type with node_andand to choose between
// iffalse and iftrue.
const NodeType node_oror = {"oror", 1, node_cannot_assign, logical_read, logical_exec, node_no_eval};
const NodeType node_andand = {"andand", 1, node_cannot_assign, logical_read, logical_exec, node_no_eval};
const NodeType node_tenary = {"tenary", 1, node_cannot_assign, tenary_read, tenary_exec, node_no_eval};

// ---- forms made into code at once ----

namespace
{

// The read of an operand without a final coerce_a, which only types it.
TypedCode uncoerced_read(Node *n)
{
    TypedCode r = node_read(n);
    // The callers decide by the last instruction of the code, and a coerce_a at the end would hide
    // the getproperty or getlocal they look for.
    if (r.c && r.c->opcode == OPCODE_coerce_a)
        r.c = code_cutlast(r.c);
    return r;
}

} // namespace

// Chooses among three forms. A property read becomes constructprop on the same object; a class
// known at compile time is constructed by its name; any other value is pushed and constructed
// directly. The result has the type of the class if it is known and is untyped otherwise.
TypedCode new_expression(Node *cls, CodeAndNumber args)
{
    TypedCode f = uncoerced_read(cls);
    ClassInfo *target = class_of_pseudo(f.t);
    CodeItem *c;
    if (f.c && f.c->opcode == OPCODE_getproperty) {
        // Cloned before code_cutlast removes the instruction that holds the name. What getproperty
        // would have taken stays on the stack, beneath the arguments, as constructprop expects.
        Multiname *m = multiname_clone(static_cast<const Multiname *>(f.c->data[0]));
        c = code_append(code_cutlast(f.c), args.cc);
        c = abc_constructprop2(c, m, args.number);
        multiname_destroy(m);
    } else if (target && !(f.c && !f.c->prev && is_getlocal(f.c))) {
        // The class is found again by name, so the code that pushed it is not needed.
        code_free(f.c);
        Multiname *m = classinfo_to_multiname(target);
        c = abc_findpropstrict2(nullptr, m);
        // The object found must lie beneath the arguments, so they are appended after the lookup.
        c = code_append(c, args.cc);
        c = abc_constructprop2(c, m, args.number);
        multiname_destroy(m);
    } else {
        c = abc_construct(code_append(f.c, args.cc), args.number);
    }
    if (target)
        return typed_code(c, target);
    return typed_code(abc_coerce_a(c), nullptr);
}

// A property read is turned into a deletion of that property; any other operand has a fixed
// answer.
TypedCode delete_expression(Node *operand)
{
    TypedCode r = uncoerced_read(operand);
    CodeItem *c = r.c;
    if (c && c->opcode == OPCODE_getproperty) {
        Multiname *m = multiname_clone(static_cast<const Multiname *>(c->data[0]));
        // deleteproperty takes the same object and name from the stack as the getproperty it
        // replaces.
        c = abc_deleteproperty2(code_cutlast(c), m);
        multiname_destroy(m);
        return typed_code(c, registry_getbooleanclass());
    }
    // A variable (in a register or an activation slot) and a declared slot
    // of an object cannot be deleted: false, as the player answers for a
    // fixed property. Anything else is no reference at all: true.
    bool fixed = c && (is_getlocal(c) || c->opcode == OPCODE_getslot);
    // The operand's value is taken off and the answer pushed in its place.
    c = code_append(c ? cut_last_push(c) : nullptr, fixed ? abc_pushfalse(nullptr) : abc_pushtrue(nullptr));
    return typed_code(c, registry_getbooleanclass());
}

// The element values are already pushed by the given code; the number tells newarray how many to
// take.
TypedCode array_literal(CodeAndNumber elements)
{
    return typed_code(abc_newarray(elements.cc, elements.number), registry_getarrayclass());
}

TypedCode object_literal(CodeAndNumber pairs)
{
    // The number counts keys and values separately, while newobject wants pairs: {a: 1, b: 2}
    // arrives as 4 and becomes 2.
    return typed_code(abc_newobject(pairs.cc, pairs.number / 2), registry_getobjectclass());
}

CodeItem *object_key(const char *name, int length)
{
    // The key is passed with its length, not as terminated text.
    CountedString s = {name, length};
    return abc_pushstring2(nullptr, &s);
}

// A literal becomes a call of the RegExp constructor: the class is pushed, then the pattern and
// the options.
TypedCode regexp_literal(const char *pattern, const char *options)
{
    ClassInfo *regexp = registry_getregexpclass();
    registry_use(regexp);
    Multiname *m = classinfo_to_multiname(regexp);
    CodeItem *c = abc_getlex2(nullptr, m);
    multiname_destroy(m);
    c = abc_pushstring(c, pattern);
    // Null or empty options are left out, and the argument count given to construct must match:
    // /ab/i passes two arguments, /ab/ one.
    if (options && *options) {
        c = abc_pushstring(c, options);
        c = abc_construct(c, 2);
    } else {
        c = abc_construct(c, 1);
    }
    return typed_code(c, regexp);
}
