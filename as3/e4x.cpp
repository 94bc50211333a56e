#include "as3/e4x.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "as3/access.h"
#include "as3/common.h"
#include "as3/lookup.h"
#include "as3/registry.h"
#include "as3/shape.h"
#include "as3/state.h"
#include "as3/tokenizer.h"
#include "base/mem.h"

int xml_level = 0;

namespace
{

// What is being read, innermost last: a literal (the element depth it
// starts at) or a value embedded in one (value_mark). A literal inside a
// value returns to the value's code at its end, not to the text around it.
constexpr int value_mark = -1;
std::vector<int> xml_contexts;

bool in_code()
{
    return xml_contexts.empty() || xml_contexts.back() == value_mark;
}

TypedCode typed(CodeItem *c, ClassInfo *t)
{
    TypedCode r = {c, t};
    return r;
}

bool is_string_constant(const Node *n)
{
    return n->type == &node_const && n->value->type == CONSTANT_STRING;
}

std::string constant_text(const Node *n)
{
    const CountedString *s = n->value->s;
    return s && s->str ? std::string(s->str, static_cast<size_t>(s->len)) : std::string();
}

Node *string_node(const std::string &s)
{
    return mkconstnode(constant_new_string2(s.data(), static_cast<int>(s.size())));
}

// A multiname of the given kind over the late-bound namespace set; the
// name "*" is the any-name.
Multiname *late_name(int kind, const char *name)
{
    Multiname *m = static_cast<Multiname *>(jal_calloc(sizeof(Multiname)));
    m->type = kind;
    m->namespace_set = late_namespace_set();
    if (name && std::strcmp(name, "*") != 0)
        m->name = qstrdup(name);
    return m;
}

CodeItem *emit_name(CodeItem *(*emit)(CodeItem *, const Multiname *), CodeItem *c, Multiname *m)
{
    c = emit(c, m);
    multiname_destroy(m);
    return c;
}

// getlex of a top-level class by its name.
CodeItem *getlex_toplevel(CodeItem *c, const char *name)
{
    Namespace *ns = namespace_new_package("");
    c = emit_name(abc_getlex2, c, multiname_new(ns, name));
    namespace_destroy(ns);
    return c;
}

Node *escaped(Node *value, CodeItem *(*escape)(CodeItem *))
{
    TypedCode v = node_read(value);
    return mkcodenode(typed(escape(v.c), registry_getstringclass()));
}

// The leftmost (rightmost) leaf of a sum of pieces.
Node **end_leaf(Node **n, int side)
{
    while ((*n)->type == &node_plus)
        n = &(*n)->child[side];
    return n;
}

bool is_text_value(const Node *n)
{
    return n->type == &node_code && n->code.t == registry_getstringclass();
}

Node *joined_constants(Node *a, Node *b)
{
    Node *n = string_node(constant_text(a) + constant_text(b));
    node_free(a);
    node_free(b);
    return n;
}

// Once one side of a sum is a string, every further + concatenates, so a
// constant piece is joined to the constant at the near end of the other
// side (side 0: the piece comes first), and an empty one beside a string
// value is dropped. False when neither is possible.
bool absorbed(Node *piece, Node **other, int side)
{
    if (!is_string_constant(piece))
        return false;
    Node **near = end_leaf(other, side);
    if (is_string_constant(*near)) {
        *near = side == 0 ? joined_constants(piece, *near) : joined_constants(*near, piece);
        return true;
    }
    if (constant_text(piece).empty() && is_text_value(*other)) {
        node_free(piece);
        return true;
    }
    return false;
}

} // namespace

// ---- the scanner's modes ----

void xml_reset()
{
    xml_level = 0;
    xml_contexts.clear();
}

void xml_open_tag()
{
    if (in_code()) {
        xml_contexts.push_back(xml_level);
        tokenizer_begin_xml();
    }
    xml_level++;
}

void xml_end_tag()
{
    tokenizer_begin_xmltext();
}

void xml_end_element()
{
    // The grammar pairs every end with its start: the list is not empty.
    if (--xml_level == xml_contexts.back()) {
        xml_contexts.pop_back();
        tokenizer_end_xml();
    } else {
        tokenizer_begin_xmltext();
    }
}

void xml_value_start()
{
    xml_contexts.push_back(value_mark);
}

void xml_embedded_text()
{
    xml_contexts.pop_back();
    tokenizer_begin_xmltext();
}

void xml_embedded_tag()
{
    xml_contexts.pop_back();
    tokenizer_begin_xml();
}

// ---- literals ----

Node *xml_join(Node *a, Node *b)
{
    if (absorbed(a, &b, 0))
        return b;
    if (absorbed(b, &a, 1))
        return a;
    return mkaddnode(a, b);
}

Node *xml_join3(Node *a, Node *b, Node *c)
{
    return xml_join(xml_join(a, b), c);
}

Node *xml_piece(CountedString s)
{
    Node *n = mkconstnode(constant_new_string2(s.str, s.len));
    std::free(const_cast<char *>(s.str));
    return n;
}

Node *xml_text_value(Node *value)
{
    return escaped(value, abc_esc_xelem);
}

Node *xml_attribute_value(Node *value)
{
    return escaped(value, abc_esc_xattr);
}

Node *xml_assigned(CountedString quoted)
{
    return xml_join(mkstringnode("="), xml_piece(quoted));
}

Node *xml_drop(CountedString s)
{
    std::free(const_cast<char *>(s.str));
    return nullptr;
}

Node *xml_element(Node *name, Node *attributes, Node *text, Node *children, Node *closing_name)
{
    Node *start = xml_join(xml_join3(mkstringnode("<"), name, attributes), mkstringnode(">"));
    Node *n = xml_join(start, text);
    if (children)
        n = xml_join(n, children);
    return xml_join3(xml_join(n, mkstringnode("</")), closing_name, mkstringnode(">"));
}

Node *xml_literal(Node *text)
{
    CodeItem *c = getlex_toplevel(nullptr, "XML");
    c = code_append(c, node_read(text).c);
    c = abc_construct(c, 1);
    return mkcodenode(typed(c, registry_getxmlclass()));
}

// ---- access ----

// Attributes are XMLList values. They are typed any rather than XMLList:
// what they are mostly used for, a conversion to a number or a string or an
// assignment of one, is what the player does with any value, while the
// static type XMLList would refuse both.
Node *attribute_read(const char *name)
{
    state->method->uses_scope = 1;
    CodeItem *c = emit_name(abc_getlex2, nullptr, late_name(MULTINAMEA, name));
    return mkcodenode(typed(abc_coerce_a(c), nullptr));
}

TypedCode e4x_member(Node *object, const char *name)
{
    if (std::strcmp(name, "*") != 0)
        return member_access(object, name);
    TypedCode o = node_read(object);
    CodeItem *c = emit_name(abc_getproperty2, o.c, late_name(MULTINAME, name));
    return typed(abc_coerce_a(c), registry_getxmllistclass());
}

TypedCode e4x_access(Node *object, const char *name, bool descendants, bool attribute)
{
    TypedCode o = node_read(object);
    Multiname *m = late_name(attribute ? MULTINAMEA : MULTINAME, name);
    CodeItem *c = emit_name(descendants ? abc_getdescendants2 : abc_getproperty2, o.c, m);
    if (attribute)
        return typed(abc_coerce_a(c), nullptr);
    return typed(c, registry_getxmllistclass());
}

TypedCode e4x_computed(Node *object, Node *key, bool descendants, bool attribute)
{
    TypedCode o = node_read(object);
    TypedCode k = node_read(key);
    CodeItem *c = code_append(o.c, converttype(k.c, k.t, registry_getstringclass()));
    Multiname *m = late_name(attribute ? MULTINAMELA : MULTINAMEL, nullptr);
    c = emit_name(descendants ? abc_getdescendants2 : abc_getproperty2, c, m);
    if (attribute)
        return typed(abc_coerce_a(c), nullptr);
    return typed(c, registry_getxmllistclass());
}

TypedCode get_descendants(Node *object, const char *ns, const char *name, bool descendants, bool attribute)
{
    TypedCode o = node_read(object);
    ClassInfo *object_type = o.t;
    CodeItem *c = o.c;
    Multiname *m = static_cast<Multiname *>(jal_calloc(sizeof(Multiname)));
    if (std::strcmp(ns, "*") == 0) {
        m->type = attribute ? QNAMEA : QNAME;
        m->ns = namespace_new(ZERONAMESPACE, "*");
    } else {
        TypedCode n = node_read(resolve_identifier(ns));
        ClassInfo *namespace_class = registry_getnamespaceclass();
        if (n.t != namespace_class)
            as3_softwarning("%s might not be a namespace", ns);
        c = code_append(c, converttype(n.c, n.t, namespace_class));
        m->type = attribute ? RTQNAMEA : RTQNAME;
    }
    if (std::strcmp(name, "*") != 0)
        m->name = qstrdup(name);
    c = emit_name(descendants ? abc_getdescendants2 : abc_getproperty2, c, m);
    if (object_type == registry_getxmlclass())
        return typed(c, registry_getxmllistclass());
    return typed(abc_coerce_a(c), nullptr);
}

// ---- filters ----

void filter_start()
{
    if (as3_pass != 1 && as3_pass != 2)
        return;
    new_state();
    state->in_filter = 1;
}

Node *filter_end(Node *object, Node *condition)
{
    if (as3_pass == 1)
        old_state();
    if (as3_pass != 2)
        return nullptr;
    TypedCode o = node_read(object);
    TypedCode cond = node_read(condition);
    int i = alloc_local();
    int r = alloc_local();
    int v = alloc_local();
    int obj = alloc_local();

    CodeItem *c = abc_checkfilter(o.c);
    c = abc_setlocal(abc_coerce_a(c), obj);
    c = abc_setlocal(abc_construct(getlex_toplevel(c, "XMLList"), 0), r);
    c = abc_setlocal(abc_pushbyte(c, 0), i);
    CodeItem *jump = c = abc_jump(c, nullptr);
    CodeItem *loop = c = abc_label(c);
    c = abc_getlocal(abc_getlocal(c, obj), i);
    c = abc_setlocal(abc_dup(abc_nextvalue(c)), v);
    c = abc_pushwith(c);
    c = code_append(c, cond.c);
    c = abc_popscope(c);
    CodeItem *skip = c = abc_iffalse(c, nullptr);
    c = abc_getlocal(abc_getlocal(abc_getlocal(c, r), i), v);
    // Each element that passes keeps its own index.
    c = emit_name(abc_setproperty2, c, late_name(MULTINAMEL, nullptr));
    CodeItem *next = c = abc_nop(c);
    jump->branch = next;
    skip->branch = next;
    c = abc_hasnext2(abc_kill(c, v), obj, i);
    c = abc_iftrue(c, loop);
    c = abc_getlocal(c, r);
    c = abc_kill(abc_kill(abc_kill(c, obj), r), i);
    c = var_block(c, state->vars);
    old_state();
    return mkcodenode(typed(c, registry_getxmllistclass()));
}

// ---- default xml namespace ----

CodeItem *default_xml_namespace(Node *value)
{
    return abc_dxnslate(node_read(value).c);
}
