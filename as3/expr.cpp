/*
 * Builds, runs and frees expression trees, turning them into bytecode lists or compile-time
 * values. Children are made before their parent, and one entry point then runs a single operation
 * on the root: node_read tries eval first and emits one push if the value is known. The comma and
 * assign operators reach their children through node_read_child and node_exec_child, which leave
 * the freeing to the entry point. An assignment first generates its left side as a read, and
 * toreadwrite then turns the last instruction of that read into a store. A code list is held by
 * its last item.
 */
#include "as3/expr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "as3/abc/listing.h"
#include "as3/common.h"
#include "as3/lookup.h"
#include "as3/registry.h"
#include "as3/state.h"
#include "base/mem.h"

namespace
{

// With no children the child pointer stays null; mkmultinode then attaches an array of its own.
Node *new_node(const NodeType *kind, int children)
{
    // The child array lies behind the record, ended by a null entry.
    size_t size = sizeof(Node) + (children + 1) * sizeof(Node *);
    Node *n = static_cast<Node *>(jal_calloc(static_cast<int>(size)));
    n->type = kind;
    n->depth = 1;
    if (children) {
        n->child = reinterpret_cast<Node **>(n + 1);
        n->num_children = children;
    }
    return n;
}

// Children are complete when their parent is made, so the depth is known
// at once; a tree too deep for the recursive operations is refused here.
Node *set_depth(Node *n)
{
    // Null children are skipped, so a node with nothing below it gets depth 1.
    int deepest = 0;
    for (int i = 0; i < n->num_children; i++)
        if (n->child[i] && n->child[i]->depth > deepest)
            deepest = n->child[i]->depth;
    n->depth = deepest + 1;
    if (n->depth > MAX_EXPRESSION_DEPTH) {
        // This frees the children as well, so a refused parent takes everything handed to its
        // constructor with it.
        node_free(n);
        as3_error("expression too deeply nested");
    }
    return n;
}

// Tells whether ns is the member of the constant in use. const_eval duplicates by this test and
// constant_clear frees by it, so a kind missing here would be shared or leaked.
bool is_namespace_constant(int type)
{
    return type == CONSTANT_PRIVATE_NAMESPACE || type == CONSTANT_NAMESPACE ||
           (type >= CONSTANT_PACKAGE_NAMESPACE && type <= CONSTANT_STATICPROTECTED_NAMESPACE);
}

// ---- const ----

TypedCode const_read(Node *n)
{
    const Constant *v = n->value;
    switch (v->type) {
    case CONSTANT_INT: {
        int32_t i = v->i;
        // The smallest push that holds the value is chosen: 100 becomes pushbyte, -128 and 300
        // pushshort, 40000 pushint.
        CodeItem *c = i >= -127 && i <= 127       ? abc_pushbyte(nullptr, i)
                      : i >= -32768 && i <= 32767 ? abc_pushshort(nullptr, i)
                                                  : abc_pushint(nullptr, i);
        return typed_code(c, registry_getintclass());
    }
    case CONSTANT_UINT: {
        uint32_t u = v->u;
        // The short pushes sign-extend their operand, so the limits are those of the signed range:
        // 200 as a byte would arrive as -56 and therefore goes to pushshort. The static type stays
        // uint whichever push is used.
        CodeItem *c = u <= 127     ? abc_pushbyte(nullptr, static_cast<int>(u))
                      : u <= 32767 ? abc_pushshort(nullptr, static_cast<int>(u))
                                   : abc_pushuint(nullptr, u);
        return typed_code(c, registry_getuintclass());
    }
    case CONSTANT_UNKNOWN:
        as3_error("internal error: invalid constant");
    default:
        if (is_namespace_constant(v->type))
            return typed_code(abc_pushnamespace(nullptr, v->ns), nullptr);
        if (v->type == CONSTANT_UNDEFINED || v->type == CONSTANT_STRING || v->type == CONSTANT_FLOAT ||
            v->type == CONSTANT_TRUE || v->type == CONSTANT_FALSE || v->type == CONSTANT_NULL)
            return push_constant(v);
        as3_error("invalid constant (%d)", v->type);
    }
}

// A constant has no effects, so there is no code at all; null is the empty list. The dummy node
// shares this.
CodeItem *const_exec(Node *)
{
    return nullptr;
}

[[noreturn]] TypedCode const_write(Node *)
{
    as3_error("can't assign a value to a constant");
}

// The result owns its own string or namespace. node_read clears it and then frees the tree, which
// would free the same object twice if the pointer were merely copied.
Constant const_eval(Node *n)
{
    Constant c = *n->value;
    if (c.type == CONSTANT_STRING)
        c.s = string_dup3(c.s);
    else if (is_namespace_constant(c.type))
        c.ns = namespace_clone(c.ns);
    return c;
}

// ---- code ----

TypedCode code_read(Node *n)
{
    // The list moves to the caller and the node forgets it, so that node_free doesn't free code
    // already in use. A second read of the same node would yield no code.
    TypedCode r = n->code;
    n->code.c = nullptr;
    return r;
}

CodeItem *code_exec(Node *n)
{
    // Works on a copy, because the node keeps its list until node_free; the value the code would
    // push is not wanted here.
    return cut_last_push(code_dup(n->code.c));
}

TypedCode code_write(Node *n)
{
    // The new value is already on the stack, but the store needs the object below it. So the value
    // is parked in a temporary and fetched again after the object: a read "getlocal_0, getproperty
    // x" becomes "setlocal t, getlocal_0, getlocal t, setproperty x, kill t".
    int t = gettempvar();
    CodeItem *c = abc_setlocal(nullptr, t);
    CodeItem *read = n->code.c;
    n->code.c = nullptr;
    c = code_append(c, toreadwrite(read, abc_getlocal(nullptr, t), true, false, false));
    c = abc_kill(c, t);
    return typed_code(c, n->code.t);
}

// ---- dummy ----

TypedCode dummy_read(Node *)
{
    return typed_code(abc_pushundefined(nullptr), nullptr);
}

[[noreturn]] TypedCode not_implemented(Node *)
{
    as3_error("not implemented yet");
}

// ---- comma ----

TypedCode comma_read(Node *n)
{
    // For "a, b, c" this executes a and b and reads c, so exactly one value remains on the stack,
    // with the type of c.
    CodeItem *c = nullptr;
    for (int i = 0; i + 1 < n->num_children; i++)
        c = code_append(c, node_exec_child(n, i));
    TypedCode last = node_read_child(n, n->num_children - 1);
    return typed_code(code_append(c, last.c), last.t);
}

CodeItem *comma_exec(Node *n)
{
    CodeItem *c = nullptr;
    for (int i = 0; i < n->num_children; i++)
        c = code_append(c, node_exec_child(n, i));
    return c;
}

// ---- assign ----

CodeItem *assign(Node *n, bool pushvalue, ClassInfo **type)
{
    // The left side is read only to learn its type and to get the instruction that toreadwrite
    // converts; the value is converted to that type before it is stored.
    TypedCode left = node_read_child(n, 0);
    TypedCode right = node_read_child(n, 1);
    CodeItem *v = converttype(right.c, right.t, left.t);
    *type = left.t;
    return toreadwrite(left.c, v, true, false, pushvalue);
}

TypedCode assign_read(Node *n)
{
    ClassInfo *t;
    CodeItem *c = assign(n, true, &t);
    // The value left on the stack has been converted already, hence the type of the left side and
    // not of the right.
    return typed_code(c, t);
}

CodeItem *assign_exec(Node *n)
{
    ClassInfo *t;
    return assign(n, false, &t);
}

// ---- the lvalue forms of toreadwrite ----

enum class Lvalue { simple, late, direct };

CodeItem *append(CodeItem *a, CodeItem *b)
{
    return code_append(a, b);
}

} // namespace

const NodeType node_const = {"const", 0, const_write, const_read, const_exec, const_eval};
const NodeType node_code = {"code", 0, code_write, code_read, code_exec, node_no_eval};
const NodeType node_dummy = {"dummy", 0, not_implemented, dummy_read, const_exec, node_no_eval};
// Flag 1 makes node_free and node_dump2 descend into the children; an operator declared without it
// would leak them. As the comma has no eval, even a list of constants is not folded.
const NodeType node_comma = {"expr", 1, node_cannot_assign, comma_read, comma_exec, node_no_eval};
const NodeType node_assign = {"assign", 1, node_cannot_assign, assign_read, assign_exec, node_no_eval};

// ---- helpers of the node operations ----

TypedCode typed_code(CodeItem *c, ClassInfo *t)
{
    TypedCode r = {c, t};
    return r;
}

// Calls the read operation directly instead of node_read: the child must survive until the root is
// freed, and a constant child gets the short pushes of const_read.
TypedCode node_read_child(Node *n, int i)
{
    return n->child[i]->type->read(n->child[i]);
}

CodeItem *node_exec_child(Node *n, int i)
{
    return n->child[i]->type->exec(n->child[i]);
}

TypedCode node_cannot_assign(Node *)
{
    as3_error("can't assign to this expression");
}

Constant constant_unknown()
{
    Constant c = {};
    c.type = CONSTANT_UNKNOWN;
    return c;
}

Constant node_no_eval(Node *)
{
    return constant_unknown();
}

// ---- constructors ----

Node *mknode1(const NodeType *kind, Node *a)
{
    Node *n = new_node(kind, 1);
    n->child[0] = a;
    return set_depth(n);
}

Node *mknode2(const NodeType *kind, Node *a, Node *b)
{
    Node *n = new_node(kind, 2);
    n->child[0] = a;
    n->child[1] = b;
    return set_depth(n);
}

Node *mkaddnode(Node *a, Node *b)
{
    return mknode2(&node_plus, a, b);
}

Node *mknode3(const NodeType *kind, Node *a, Node *b, Node *c)
{
    Node *n = new_node(kind, 3);
    n->child[0] = a;
    n->child[1] = b;
    n->child[2] = c;
    return set_depth(n);
}

// The child array can't lie behind the node as in new_node, since it has to grow while the node
// keeps its address. It starts with two entries, the first child and the closing null.
Node *mkmultinode(const NodeType *kind, Node *first)
{
    Node *n = new_node(kind, 0);
    n->child = static_cast<Node **>(jal_calloc(2 * sizeof(Node *)));
    n->child[0] = first;
    n->num_children = 1;
    return set_depth(n);
}

// Accepts only nodes from mkmultinode, because an array inside the node's own block can't be
// reallocated. Going from 3 to 4 children takes 5 entries, the last one null. Extend before giving
// the node to a parent, whose depth is not updated from here.
Node *multinode_extend(Node *n, Node *child)
{
    n->child =
        static_cast<Node **>(jal_realloc(n->child, (n->num_children + 2) * static_cast<int>(sizeof(Node *))));
    n->child[n->num_children++] = child;
    n->child[n->num_children] = nullptr;
    // A shallower child can't change the depth, so a long list of small expressions is not
    // rescanned for each one added.
    if (child && child->depth >= n->depth)
        set_depth(n);
    return n;
}

Node *mkcodenode(TypedCode code)
{
    Node *n = new_node(&node_code, 0);
    n->code = code;
    return n;
}

// No set_depth is needed for leaves, as new_node has set their depth to 1.
Node *mkconstnode(Constant *c)
{
    Node *n = new_node(&node_const, 0);
    n->value = c;
    return n;
}

Node *mkstringnode(const char *text)
{
    return mkconstnode(constant_new_string(text));
}

Node *mkdummynode()
{
    return new_node(&node_dummy, 0);
}

// ---- entry points ----

void node_free(Node *n)
{
    // Without recursion: a left-nested chain is as deep as it is long.
    std::vector<Node *> pending;
    // A null root is accepted and does nothing.
    if (n)
        pending.push_back(n);
    while (!pending.empty()) {
        n = pending.back();
        pending.pop_back();
        // The type decides which member of the union is live, so it must be tested before anything
        // in it is freed. Children are put on the pending list before their array and their parent
        // go.
        if (n->type == &node_code) {
            code_free(n->code.c);
        } else if (n->type == &node_const) {
            constant_free(n->value);
        } else if (n->type->flags & 1) {
            for (int i = 0; i < n->num_children; i++)
                if (n->child[i])
                    pending.push_back(n->child[i]);
            // A multinode's children live in an array of their own.
            if (n->child != reinterpret_cast<Node **>(n + 1))
                jal_free(n->child);
        }
        jal_free(n);
    }
}

TypedCode node_read(Node *n)
{
    // Folding happens here, at the root: if the whole tree has a known value, its operands
    // generate no code.
    Constant c = n->type->eval(n);
    TypedCode r;
    if (c.type != CONSTANT_UNKNOWN) {
        r = push_constant(&c);
        // The evaluated constant belongs to this function, so what it owns is released once the
        // push is made. An unknown one owns nothing and needs no clearing.
        constant_clear(&c);
    } else {
        r = n->type->read(n);
    }
    // Only now may the tree go, since the read above still walks it; code taken by code_read is no
    // longer part of it.
    node_free(n);
    return r;
}

CodeItem *node_exec(Node *n)
{
    CodeItem *c = n->type->exec(n);
    node_free(n);
    return c;
}

TypedCode node_write(Node *n)
{
    TypedCode r = n->type->write(n);
    node_free(n);
    return r;
}

Constant node_eval(Node *n)
{
    // The result outlives the tree because const_eval copies what it points to. The caller owns it
    // and releases it with constant_clear.
    Constant c = n->type->eval(n);
    node_free(n);
    return c;
}

// ---- constants ----

TypedCode push_constant(const Constant *c)
{
    switch (c->type) {
    case CONSTANT_UNDEFINED:
        return typed_code(abc_pushundefined(nullptr), nullptr);
    case CONSTANT_STRING:
        return typed_code(abc_pushstring2(nullptr, c->s), registry_getstringclass());
    case CONSTANT_INT:
        return typed_code(abc_pushint(nullptr, c->i), registry_getintclass());
    case CONSTANT_UINT:
        return typed_code(abc_pushuint(nullptr, c->u), registry_getuintclass());
    case CONSTANT_FLOAT:
        return typed_code(abc_pushdouble(nullptr, c->f), registry_getnumberclass());
    case CONSTANT_FALSE:
        return typed_code(abc_pushfalse(nullptr), registry_getbooleanclass());
    case CONSTANT_TRUE:
        return typed_code(abc_pushtrue(nullptr), registry_getbooleanclass());
    case CONSTANT_NULL:
        return typed_code(abc_pushnull(nullptr), registry_getnullclass());
    default:
        if (is_namespace_constant(c->type))
            return typed_code(abc_pushnamespace(nullptr, c->ns), registry_getnamespaceclass());
        as3_error("internal error: bad constant");
    }
}

int32_t constant_to_int(const Constant *c)
{
    switch (c->type) {
    case CONSTANT_STRING: {
        // The string carries its own length, so a terminated copy is made for strtol. Parsing
        // stops at the first character that doesn't fit: "12px" gives 12 and "px" gives 0.
        std::string s(c->s->str, static_cast<size_t>(c->s->len));
        return static_cast<int32_t>(std::strtol(s.c_str(), nullptr, 10));
    }
    case CONSTANT_INT:
        return c->i;
    case CONSTANT_UINT:
        // The bits are kept, so 4294967295 becomes -1.
        return static_cast<int32_t>(c->u);
    case CONSTANT_FLOAT:
        // Rounds towards zero: -2.7 gives -2.
        return static_cast<int32_t>(std::trunc(c->f));
    case CONSTANT_FALSE:
        return 0;
    case CONSTANT_TRUE:
        return 1;
    default:
        as3_error("can't convert this constant to an integer");
    }
}

double constant_to_float(const Constant *c)
{
    switch (c->type) {
    case CONSTANT_STRING: {
        std::string s(c->s->str, static_cast<size_t>(c->s->len));
        // As with integers, a trailing rest is ignored: "1.5x" gives 1.5, and text without a
        // number gives 0.
        return std::strtod(s.c_str(), nullptr);
    }
    case CONSTANT_INT:
        return c->i;
    case CONSTANT_UINT:
        return c->u;
    case CONSTANT_FLOAT:
        return c->f;
    case CONSTANT_FALSE:
        return 0;
    case CONSTANT_TRUE:
        return 1;
    default:
        as3_error("can't convert this constant to a float");
    }
}

void constant_clear(Constant *c)
{
    if (c->type == CONSTANT_STRING)
        string_free(c->s);
    else if (is_namespace_constant(c->type))
        namespace_destroy(c->ns);
    // With the type reset, clearing the same constant again frees nothing.
    c->type = CONSTANT_UNDEFINED;
}

// The copy is shallow: the string or namespace pointer moves along, so the original must not be
// cleared afterwards.
Constant *constant_take(Constant c)
{
    Constant *r = static_cast<Constant *>(jal_alloc(sizeof(Constant)));
    *r = c;
    return r;
}

char *number_to_string(double d)
{
    if (std::isnan(d))
        return qstrdup("NaN");
    // Negative zero compares equal to zero as well, so it loses its sign here.
    if (d == 0)
        return qstrdup("0");
    if (std::isinf(d))
        return qstrdup(d < 0 ? "-Infinity" : "Infinity");
    std::string sign = d < 0 ? "-" : "";
    double a = std::fabs(d);
    // The fewest significant digits that read back as the same number.
    char buf[40];
    // Tries 1 to 16 digits. 17 significant digits identify every double, so that last precision
    // needs no test.
    int precision = 1;
    for (; precision < 17; precision++) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, a);
        if (std::strtod(buf, nullptr) == a)
            break;
    }
    // Needed when the loop ran out: the buffer then still holds the text with 16 digits.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, a);
    std::string digits;
    const char *p = buf;
    // Collects the digits without the point and leaves p on the exponent. 12.5 is printed as
    // "1.25e+01", giving the digits 125 and n = 2.
    for (; *p && *p != 'e'; p++)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    int n = std::atoi(p + 1) + 1; // the decimal point goes behind digit n
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int k = static_cast<int>(digits.size());
    std::string out;
    // A whole number, filled up with zeros: 1200 has the digits 12 and n = 4. 1e21 has n = 22 and
    // falls through to the exponent form.
    if (k <= n && n <= 21) {
        out = digits + std::string(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 125 with n = 2 gives "12.5".
        out = digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        // Small fractions get -n zeros after the point: 0.00015 has the digits 15 and n = -3,
        // hence "0." + "000" + "15".
        out = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    } else {
        // Exponent form, with one digit before the point. 1.5e-7 has n = -6, just outside the
        // branch above, and the exponent n - 1 = -7 gives "1.5e-7".
        out = digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        out += n - 1 >= 0 ? "e+" : "e-";
        out += std::to_string(std::abs(n - 1));
    }
    out = sign + out;
    return strdup_n(out.data(), static_cast<int>(out.size()));
}

// ---- assigning ----

CodeItem *toreadwrite(CodeItem *r, CodeItem *v, bool justassign, bool readbefore, bool pushvalue)
{
    // A trailing coercion would hide the instruction that tells what is being read.
    if (r && r->opcode == OPCODE_coerce_a)
        r = code_cutlast(r);
    if (!r)
        as3_error("illegal lvalue: can't assign a value to this expression");
    // R has to be the last item of its list, because the prefix is found by walking back from it.
    if (r->next)
        as3_error("internal error");

    // The store is built while the read still exists, since it takes its name, slot or register
    // from the operands of the read.
    CodeItem *w;
    // The kind says what the store needs below the value: simple one object, late an object and a
    // run-time part of the name, direct nothing.
    Lvalue kind;
    switch (r->opcode) {
    case OPCODE_getproperty: {
        const Multiname *m = static_cast<const Multiname *>(r->data[0]);
        switch (m->type) {
        case QNAME:
        case MULTINAME:
        case QNAMEA:
        case MULTINAMEA:
            kind = Lvalue::simple;
            break;
        case MULTINAMEL:
        case MULTINAMELA:
        case RTQNAME:
        case RTQNAMEA:
            kind = Lvalue::late;
            break;
        default:
            as3_error("illegal lvalue: can't assign a value to this expression (not a qname/multiname)");
        }
        w = abc_setproperty2(nullptr, m);
        break;
    }
    case OPCODE_getslot:
        w = abc_setslot(nullptr, static_cast<int>(code_operand_int(r, 0)));
        kind = Lvalue::simple;
        break;
    case OPCODE_getlocal:
        w = abc_setlocal(nullptr, static_cast<int>(code_operand_int(r, 0)));
        kind = Lvalue::direct;
        break;
    case OPCODE_getlocal_0:
    case OPCODE_getlocal_1:
    case OPCODE_getlocal_2:
    case OPCODE_getlocal_3:
        // Both groups of four opcodes run in parallel, so the offset carries over: getlocal_2
        // becomes setlocal_2.
        w = add_opcode(nullptr, static_cast<uint8_t>(OPCODE_setlocal_0 + (r->opcode - OPCODE_getlocal_0)));
        kind = Lvalue::direct;
        break;
    case OPCODE_getsuper:
        // Like a property: the object (this) comes before the read and is
        // needed again by the store.
        w = abc_setsuper2(nullptr, static_cast<const Multiname *>(r->data[0]));
        kind = Lvalue::simple;
        break;
    default:
        code_dump(r);
        code_free(r);
        code_free(v);
        as3_error("illegal lvalue: can't assign a value to this expression");
    }

    // The read instruction I and what comes before it (the object, and the
    // run-time parts of the name).
    CodeItem *i = r;
    // Cuts the list in two, so that the read can be freed or moved without its prefix.
    CodeItem *p = r->prev;
    if (p) {
        p->next = nullptr;
        i->prev = nullptr;
    }

    auto temp = [] { return gettempvar(); };
    // Store only: the old value is never read.
    auto form_j = [&]() {
        code_free(i);
        CodeItem *c = append(p, v);
        if (pushvalue) {
            // The store consumes the value, so a copy waits in a temporary. "o.x = 5" used as a
            // value becomes: push o, push 5, dup, setlocal t, setproperty x, getlocal t, kill t.
            int t = temp();
            c = abc_setlocal(abc_dup(c), t);
            c = append(c, w);
            c = abc_kill(abc_getlocal(c, t), t);
        } else {
            c = append(c, w);
        }
        return c;
    };
    // Read, modify, write.
    auto form_g = [&]() {
        // Expects what the store needs to be on the stack twice, as the read uses up one set. For
        // o.x++ with x = 7 the stack goes from "o o" to "o 7", V makes it "o 8", and the store
        // empties it. The temporary holds 7 with readbefore and 8 without, and is pushed at the
        // end.
        CodeItem *c = append(p, i);
        int t = pushvalue ? temp() : 0;
        if (pushvalue && readbefore)
            c = abc_setlocal(abc_dup(c), t);
        c = append(c, v);
        if (pushvalue && !readbefore)
            c = abc_setlocal(abc_dup(c), t);
        c = append(c, w);
        if (pushvalue)
            c = abc_kill(abc_getlocal(c, t), t);
        return c;
    };

    switch (kind) {
    case Lvalue::simple:
        if (justassign)
            return form_j();
        // One copy of the object is for the read, the other for the store.
        p = abc_dup(p);
        return form_g();
    case Lvalue::late:
        if (justassign)
            return form_j();
        {
            // Doubles the object o and the name part n with one temporary. Starting from "o n",
            // the stack holds "o" after setlocal, "o o" after dup, "o o n" after getlocal, "o n o"
            // after swap and "o n o n" at the end.
            int t = temp();
            p = abc_setlocal(p, t);
            p = abc_dup(p);
            p = abc_getlocal(p, t);
            p = abc_swap(p);
            p = abc_getlocal(p, t);
            p = abc_kill(p, t);
        }
        return form_g();
    case Lvalue::direct:
        if (justassign && readbefore)
            return form_j();
        if (justassign) {
            CodeItem *c = p;
            if (p && pushvalue)
                c = abc_dup(c);
            // A local register needs no temporary, because it can simply be read again. For
            // register 4 and the value 5 this gives "push 5, setlocal 4", and with pushvalue the
            // original read follows as "getlocal 4".
            c = append(append(c, v), w);
            if (pushvalue)
                return append(c, i);
            code_free(i);
            return c;
        }
        // The old value has to be saved before it is overwritten, so i++ as a value takes the form
        // with a temporary. ++i goes on below as "getlocal, increment, setlocal, getlocal".
        if (readbefore && !p)
            return form_g();
        if (p)
            as3_error("internal error (prefix)");
        {
            // The read again, copied while it is still a list of its own.
            CodeItem *again = pushvalue ? code_dup(i) : nullptr;
            CodeItem *c = append(append(i, v), w);
            return append(c, again);
        }
    }
    return nullptr;
}

// ---- diagnostics ----

void node_dump2(Node *n, const char *prefix, const char *child_prefix, FILE *fo)
{
    // The first prefix stands before the node's own line, the second before all lines beneath it.
    if (n->type->flags & 1) {
        std::fprintf(fo, "%s%s\n", prefix, n->type->name);
        for (int i = 0; i < n->num_children; i++) {
            std::string bar = std::string(child_prefix) + "| ";
            std::fprintf(fo, "%s\n", bar.c_str());
            std::string own = std::string(child_prefix) + "+-";
            // Below the last child the vertical bar ends, so blanks take its place.
            std::string next = std::string(child_prefix) + (i + 1 < n->num_children ? "| " : "  ");
            node_dump2(n->child[i], own.c_str(), next.c_str(), fo);
        }
    } else if (n->type == &node_const) {
        char *s = constant_tostring(n->value);
        std::fprintf(fo, "%s%s (%s)\n", prefix, "const", s ? s : "");
        std::free(s);
    } else if (n->type == &node_code) {
        // Code without a static type is shown as "*".
        std::fprintf(fo, "%s%s (%s)\n", prefix, "code", n->code.t && n->code.t->name ? n->code.t->name : "*");
        code_dump2(n->code.c, nullptr, nullptr, child_prefix, fo);
    } else {
        std::fprintf(fo, "%s%s\n", prefix, "dummy");
    }
}

void node_dump(Node *n)
{
    std::printf("------------VVVV---------------\n");
    node_dump2(n, "", "", stdout);
    std::printf("-------------------------------\n");
}
