/*
 * Resolves bare names to registry records and builds the code that pushes them and converts their
 * values. The name functions read the package and import lists of the global state; push_class
 * turns a record into typed code and notes classes used inside a static initialiser. converttype
 * picks an instruction from two static types, while constant_convert does such conversions on
 * constants at compile time. The naming functions at the end must agree: a member named by
 * member_namespace is found by a late-bound lookup only if late_namespace_set holds the same
 * namespace.
 */
#include "as3/lookup.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "as3/classes.h"
#include "as3/common.h"
#include "as3/expr.h"
#include "as3/initcode.h"
#include "as3/state.h"
#include "base/mem.h"

namespace
{

// Null packages and names count as empty text, so that they can be compared and printed.
const char *text(const char *s)
{
    return s ? s : "";
}

// The null test keeps an untyped value from matching a builtin that is itself null.
bool is_type(const ClassInfo *c, ClassInfo *builtin)
{
    return c && c == builtin;
}

bool is_numeric(const ClassInfo *c)
{
    return is_type(c, registry_getnumberclass()) || is_type(c, registry_getintclass()) ||
           is_type(c, registry_getuintclass());
}

// The first entry of that name with a record (an import of a class not
// known yet has none).
SlotInfo *explicit_import(const char *name)
{
    Dict *d = state->explicit_imports;
    if (!d)
        return nullptr;
    // Entries with other names can share the slot, so the key is compared as well. An entry
    // without a record is passed over and the search goes on behind it.
    for (DictEntry *e = dict_get_slot(d, name); e; e = e->next)
        if (e->data && d->key_type->equals(e->key, name))
            return static_cast<SlotInfo *>(e->data);
    return nullptr;
}

// Whether `to` is among the interfaces of c, or of the interfaces these
// extend.
bool implements(const ClassInfo *c, const ClassInfo *to)
{
    for (ClassInfo **i = c->interfaces; i && *i; i++) {
        // An unresolved interface is neither matched nor searched for the interfaces it extends.
        if ((*i)->kind == INFOTYPE_UNRESOLVED)
            continue;
        if (*i == to || implements(*i, to))
            return true;
    }
    return false;
}

const char *dot_if(const char *package)
{
    return package && *package ? "." : "";
}

// ECMAScript's ToNumber of a text.
double string_to_number(const char *s, int len)
{
    std::string t(s, static_cast<size_t>(len));
    const char *blanks = " \t\n\r\v\f";
    size_t a = t.find_first_not_of(blanks), b = t.find_last_not_of(blanks);
    // Empty or blank text is 0, not NaN.
    if (a == std::string::npos)
        return 0;
    t = t.substr(a, b - a + 1);
    // Hexadecimal takes no sign: "0x1F" is 31, while "-0x10" falls through to the character check
    // below, where the x makes it NaN.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        double v = 0;
        for (size_t i = 2; i < t.size(); i++) {
            int d = hex_digit_value(t[i]);
            if (d < 0)
                return NAN;
            v = v * 16 + d;
        }
        return v;
    }
    const char *start = t.c_str();
    const char *p = start + (*start == '+' || *start == '-');
    if (!std::strcmp(p, "Infinity"))
        return *start == '-' ? -INFINITY : INFINITY;
    // strtod also reads "inf", "nan" and hexadecimal forms, which are no
    // numbers here.
    for (const char *q = p; *q; q++)
        if (!std::strchr("0123456789.eE+-", *q))
            return NAN;
    char *end;
    errno = 0;
    double v = std::strtod(start, &end);
    // Text left over, as in "1.2.3", or no number at all, as in "+", gives NaN.
    return *end || end == start ? NAN : v;
}

// ECMAScript's ToNumber of a primitive constant.
double to_number(const Constant *c)
{
    switch (c->type) {
    case CONSTANT_NULL:
        return 0;
    case CONSTANT_UNDEFINED:
        return NAN;
    case CONSTANT_STRING:
        return string_to_number(c->s->str, c->s->len);
    default: // numbers and booleans
        return constant_to_float(c);
    }
}

// ECMAScript's ToUint32.
uint32_t to_uint32(double d)
{
    // NaN and the infinities become 0.
    if (!std::isfinite(d))
        return 0;
    // fmod keeps the sign of its operand, so a negative remainder is moved up by 2^32: -1 becomes
    // 4294967295.
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return static_cast<uint32_t>(m);
}

bool to_boolean(const Constant *c)
{
    switch (c->type) {
    case CONSTANT_TRUE:
        return true;
    case CONSTANT_INT:
        return c->i != 0;
    case CONSTANT_UINT:
        return c->u != 0;
    case CONSTANT_FLOAT:
        // NaN is false, and so are 0 and -0, which compare equal.
        return c->f != 0 && !std::isnan(c->f);
    case CONSTANT_STRING:
        // Only the length counts: "0" and "false" are true.
        return c->s->len != 0;
    default: // false, null, undefined
        return false;
    }
}

// The constants that to_number and to_boolean can judge. For other kinds constant_convert gives up
// before it calls them.
bool is_primitive(const Constant *c)
{
    switch (c->type) {
    case CONSTANT_INT:
    case CONSTANT_UINT:
    case CONSTANT_FLOAT:
    case CONSTANT_STRING:
    case CONSTANT_TRUE:
    case CONSTANT_FALSE:
    case CONSTANT_NULL:
    case CONSTANT_UNDEFINED:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- names ----

SlotInfo *find_class(const char *name)
{
    // The first match wins, so a class of the current package hides an imported one of the same
    // name, and an explicit import hides what the wildcard imports offer.
    if (SlotInfo *s = registry_find(state->package, name))
        return s;
    if (SlotInfo *s = explicit_import(name))
        return s;
    for (const char *package : list_items<const char>(state->wildcard_imports))
        if (SlotInfo *s = registry_find(package, name))
            return s;
    if (SlotInfo *s = registry_find("", name))
        return s;
    return registry_find(internal_filename_package, name);
}

const char *get_package_from_name(const char *name)
{
    SlotInfo *s = explicit_import(name);
    return s ? s->package : nullptr;
}

// Explicit imports are not listed here; get_package_from_name answers for those.
List *get_current_imports()
{
    List *l = nullptr;
    list_append_(&l, namespace_new_package(state->package));
    for (const char *package : list_items<const char>(state->wildcard_imports))
        list_append_(&l, namespace_new_package(package));
    list_append_(&l, namespace_new_package(""));
    list_append_(&l, namespace_new_package(internal_filename_package));
    return l;
}

TypedCode push_class(SlotInfo *record)
{
    // An internal record can be reached from its own package, or from anywhere when it lies in the
    // file's own package.
    if (record->access == ACCESS_PACKAGEINTERNAL &&
        std::strcmp(text(record->package), text(state->package)) &&
        std::strcmp(text(record->package), text(internal_filename_package)))
        as3_error("Can't access internal %s %s in package '%s' from package '%s'", infotypename(record),
                  record->name, text(record->package), text(state->package));
    Multiname *m = classinfo_to_multiname(record);
    TypedCode r = {};
    if (record->kind == INFOTYPE_CLASS) {
        // The player runs this initialiser when it creates the class, so the class named here
        // should exist by then. The dependency feeds the sorting of the classes.
        if (state->cls && state->method == state->cls->static_init)
            parsedclass_add_dependency(state->cls->parsed, static_cast<ClassInfo *>(record));
        r.c = abc_getlex2(nullptr, m);
        // The type is that of the class object, not of an instance; new_expression and the
        // operator as get the class back through class_of_pseudo.
        r.t = slotinfo_asclass(record);
    } else {
        // A function or variable is a property of the object that holds it: that object is found
        // first, then the property is read from it. A variable has its declared type, a function
        // the type of its record.
        r.c = abc_findpropstrict2(nullptr, m);
        r.c = abc_getproperty2(r.c, m);
        r.t = record->kind == INFOTYPE_METHOD ? slotinfo_asclass(record)
                                              : static_cast<MemberInfo *>(record)->type;
    }
    multiname_destroy(m);
    return r;
}

// ---- conversions ----

CodeItem *coerce_to_type(CodeItem *c, ClassInfo *type)
{
    // Untyped and String have short instructions of their own; any other type is named by a
    // multiname.
    if (!type)
        return abc_coerce_a(c);
    if (type == registry_getstringclass())
        return abc_coerce_s(c);
    Multiname *m = classinfo_to_multiname(type);
    c = abc_coerce2(c, m);
    multiname_destroy(m);
    return c;
}

// The order of the tests matters: the special pairs come first, then the walk up the superclasses,
// and what is left at the end is a compile error. Equal types, two untyped ones included, need no
// instruction.
CodeItem *converttype(CodeItem *c, ClassInfo *from, ClassInfo *to)
{
    if (from == to)
        return c;
    if (!to)
        return abc_coerce_a(c);
    // Nothing is known of the value, so the player checks it at run time.
    if (!from)
        return coerce_to_type(c, to);
    if (is_numeric(from) && is_numeric(to)) {
        if (to == registry_getuintclass())
            return abc_convert_u(c);
        if (to == registry_getintclass())
            return abc_convert_i(c);
        return abc_convert_d(c);
    }
    if (from == registry_getstringclass() && to == registry_getnumberclass())
        return abc_convert_d(c);
    if (from == registry_getxmlclass() && to == registry_getxmllistclass())
        return c;
    if (to == registry_getbooleanclass())
        return abc_convert_b(c);
    // coerce_s, not convert_s: null and undefined stay null, as they do on
    // any store into a String.
    if (to == registry_getstringclass())
        return abc_coerce_s(c);
    // Object accepts any type. The other way round, only XMLList and Array are taken from an
    // Object without a cast.
    if (to == registry_getobjectclass() ||
        (from == registry_getobjectclass() &&
         (to == registry_getxmllistclass() || to == registry_getarrayclass())))
        return coerce_to_type(c, to);
    // An upcast: the type itself, a superclass or an interface of any of them. An unresolved
    // superclass ends the walk.
    for (ClassInfo *s = from; s && s->kind != INFOTYPE_UNRESOLVED; s = s->superclass)
        if (s == to || implements(s, to))
            return coerce_to_type(c, to);
    // No instruction is needed for these. A null literal suits any class here, but for int, uint
    // and Number it goes on to the error.
    if ((registry_isfunctionclass(from) && registry_isfunctionclass(to)) ||
        (registry_isclassclass(from) && registry_isclassclass(to)) ||
        (from == registry_getnullclass() && !is_numeric(to)))
        return c;
    as3_error("can't convert type %s%s%s to %s%s%s", text(from->package), dot_if(from->package),
              text(from->name), text(to->package), dot_if(to->package), text(to->name));
}

// Number, uint, int and Boolean are checked; any other type, or none, accepts the constant. A
// negative int does not fit uint, and a uint constant does not fit int.
void check_constant_against_type(ClassInfo *type, const Constant *c)
{
    bool fits = true;
    int k = c->type;
    if (type == registry_getnumberclass())
        fits = k == CONSTANT_INT || k == CONSTANT_UINT || k == CONSTANT_FLOAT;
    else if (type == registry_getuintclass())
        fits = k == CONSTANT_UINT || (k == CONSTANT_INT && c->i >= 0);
    else if (type == registry_getintclass())
        fits = k == CONSTANT_INT;
    else if (type == registry_getbooleanclass())
        fits = k == CONSTANT_TRUE || k == CONSTANT_FALSE;
    if (fits)
        return;
    char *shown = constant_tostring(c);
    // Copied so that the allocated text can be freed before as3_error, which does not return.
    std::string s = text(shown);
    std::free(shown);
    as3_error("Invalid default value %s for type '%s'", s.c_str(), text(type->name));
}

CodeItem *defaultvalue(CodeItem *c, ClassInfo *type)
{
    if (type && type->kind == INFOTYPE_UNRESOLVED)
        internal_error("as3/parser_help", 127, "defaultvalue");
    if (!type)
        as3_error("internal error: can't generate default value for * type");
    // int and uint start at 0, Number at NaN, Boolean at false; String and the other classes start
    // at a null coerced to their type.
    if (type == registry_getintclass())
        return abc_pushbyte(c, 0);
    if (type == registry_getuintclass())
        return abc_pushuint(c, 0);
    if (type == registry_getnumberclass())
        return abc_pushnan(c);
    if (type == registry_getbooleanclass())
        return abc_pushfalse(c);
    if (type == registry_getstringclass())
        return abc_coerce_s(abc_pushnull(c));
    return coerce_to_type(abc_pushnull(c), type);
}

// The result is a new constant for the caller to free. Null means that the conversion must be left
// to code at run time.
Constant *constant_convert(const Constant *c, ClassInfo *type)
{
    if (!type || type == registry_getobjectclass())
        return constant_clone(c);
    if (!is_primitive(c))
        return nullptr;
    if (type == registry_getintclass()) {
        if (c->type == CONSTANT_INT)
            return constant_clone(c);
        // Through ToUint32 and then reread as signed: 4294967295 becomes -1, the text "0x10"
        // becomes 16, and null, undefined and NaN become 0.
        return constant_new_int(static_cast<int32_t>(to_uint32(to_number(c))));
    }
    if (type == registry_getuintclass()) {
        if (c->type == CONSTANT_UINT)
            return constant_clone(c);
        // The int -1 becomes 4294967295.
        return constant_new_uint(to_uint32(to_number(c)));
    }
    if (type == registry_getnumberclass()) {
        if (c->type == CONSTANT_FLOAT)
            return constant_clone(c);
        return constant_new_float(to_number(c));
    }
    if (type == registry_getbooleanclass())
        return to_boolean(c) ? constant_new_true() : constant_new_false();
    if (type == registry_getstringclass()) {
        switch (c->type) {
        case CONSTANT_STRING:
            return constant_clone(c);
        // Null, not the text "null", in line with the coerce_s of converttype.
        case CONSTANT_NULL:
        case CONSTANT_UNDEFINED:
            return constant_new_null();
        case CONSTANT_TRUE:
            return constant_new_string("true");
        case CONSTANT_FALSE:
            return constant_new_string("false");
        default: {
            char *s = number_to_string(to_number(c));
            Constant *r = constant_new_string(s);
            std::free(s);
            return r;
        }
        }
    }
    // Any other class holds null, or what only the player can convert.
    if (c->type == CONSTANT_NULL || c->type == CONSTANT_UNDEFINED)
        return constant_new_null();
    return nullptr;
}

// ---- ABC names of members ----

char *class_namespace_name(const ClassInfo *cls)
{
    // A new string, which the caller frees with jal_free. A class Foo in package a.b gives
    // "a.b:Foo".
    return concat3(text(cls->package), ":", text(cls->name));
}

// Private members are named in a namespace of their class: were all of
// them in the one (private, "") namespace, which the constant pool keeps
// once, a subclass's private method would override its superclass's of the
// same name, and private variables of one name would share a slot.
Namespace member_namespace(uint8_t access, const char *ns, const ClassInfo *cls)
{
    // The name is allocated in each branch, so the caller frees it whatever the access. A private
    // or protected member without a class gets the empty name.
    Namespace n = {};
    n.access = access;
    if (access == ACCESS_NAMESPACE)
        n.name = qstrdup(text(ns));
    else if ((access == ACCESS_PROTECTED || access == ACCESS_PRIVATE) && cls)
        n.name = class_namespace_name(cls);
    else
        n.name = qstrdup("");
    return n;
}

Multiname *member_qname(const MemberInfo *m)
{
    // For a member with an explicit namespace, the package field carries the text of that
    // namespace.
    Namespace ns = member_namespace(m->access, m->package, m->parent);
    Multiname *q = multiname_new(&ns, text(m->name));
    jal_free(ns.name);
    return q;
}

NamespaceSet *late_namespace_set()
{
    NamespaceSet *set = namespace_set_new();
    // Outside a class the private namespace has the empty name and the loop below adds nothing.
    ClassInfo *cls = state && state->cls ? state->cls->info : nullptr;
    char *own = cls ? class_namespace_name(cls) : nullptr;
    namespace_set_add(set, namespace_new_private(text(own)));
    jal_free(own);
    namespace_set_add(set, namespace_new_protected(""));
    // Protected members are named in the namespace of the class that
    // declares them: the classes up the chain.
    for (ClassInfo *c = cls; c && c->kind == INFOTYPE_CLASS; c = c->superclass) {
        char *name = class_namespace_name(c);
        namespace_set_add(set, namespace_new_protected(name));
        jal_free(name);
    }
    namespace_set_add(set, namespace_new_packageinternal(""));
    namespace_set_add(set, namespace_new_package(""));
    return set;
}

// The caller owns the record and frees it with multiname_destroy.
Multiname *late_multiname(const char *name)
{
    Multiname *m = static_cast<Multiname *>(jal_calloc(sizeof(Multiname)));
    m->type = MULTINAME;
    m->namespace_set = late_namespace_set();
    m->name = qstrdup(name);
    return m;
}
