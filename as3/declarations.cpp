/*
 * Turns variable, import, namespace and type-name syntax into registry records in pass 1, and into
 * traits, initialiser code and resolved records in pass 2. For a slot, setslotstate has to run
 * before declare_slot, because the two share the modifiers and keyword through file-level
 * variables. Pass 1 hands the slot's record to store_info and pass 2 gets it back from fetch_info
 * without giving a name, so both passes must meet the same slots in the same order. Imports and
 * namespaces are entered into the tables of the current state whatever the pass, while type names
 * in pass 1 yield placeholders that are queued for resolution.
 */
#include "as3/declarations.h"

#include <cstring>
#include <string>
#include <string_view>

#include "as3/classes.h"
#include "as3/common.h"
#include "as3/compiler.h"
#include "as3/lookup.h"
#include "as3/shape.h"
#include "as3/state.h"
#include "base/mem.h"

namespace
{

// Written by setslotstate and read by declare_slot; the values stay in force until the next
// setslotstate.
Modifiers slotstate_flags;
int slotstate_varconst;

constexpr int VARCONST_CONST = 286;

// Top-level code may have a null package; this gives "" for it, so the result can be printed or
// duplicated.
const char *text(const char *s)
{
    return s ? s : "";
}

bool in_class()
{
    return state->cls != nullptr;
}

// The value of a slot: a constant, or the code that computes it.
struct SlotValue {
    // When this is not CONSTANT_UNKNOWN, code stays empty; otherwise the value is in code.
    Constant constant;
    TypedCode code;
};

// Consumes the node on both paths: node_read takes it when code is needed, node_free when the
// constant is enough.
SlotValue evaluate(Node *value)
{
    SlotValue v = {};
    v.constant = value->type->eval(value);
    if (v.constant.type == CONSTANT_UNKNOWN)
        v.code = node_read(value);
    else
        node_free(value);
    return v;
}

} // namespace

// ---- member and package-level variables ----

void setslotstate(const Modifiers *mod, int varconst)
{
    if (mod)
        slotstate_flags = *mod;
    else
        slotstate_flags = Modifiers{};
    slotstate_varconst = varconst;
    if (in_class()) {
        ClassState *cls = state->cls;
        // The condition groups as (no modifiers, or static): a null mod inside a class therefore
        // selects the static initialiser.
        state->method = !mod || (mod->flags & FLAG_MOD_STATIC) ? cls->static_init : cls->init;
    } else if (!state->method) {
        internal_error("parser", 1018, "setslotstate");
    }
}

// Inside a class mod must not be null, since its flags are read directly. The pointer given
// through code_out addresses the code field itself, so the caller has to store its extended code
// back through it.
Trait *add_abc_slot(const Modifiers *mod, const char *name, Multiname **name_out, CodeItem ***code_out)
{
    Namespace access = modifiers2access(mod);
    Namespace ns;
    List **traits;
    CodeItem **code;
    if (!in_class()) {
        AbcScript *script = file_init_script();
        ns = access2namespace(access.access, state->package);
        // Duplicated so that both branches leave a name that can be freed once the multiname is
        // built.
        ns.name = qstrdup(text(state->package));
        traits = &script->traits;
        code = &global->file_code;
    } else {
        ClassState *cls = state->cls;
        ns = member_namespace(access.access, access.name, cls->info);
        if (mod->flags & FLAG_MOD_STATIC) {
            traits = &cls->abc->static_traits;
            code = &cls->static_init->header_code;
        } else {
            traits = &cls->abc->traits;
            code = &cls->init->header_code;
        }
    }
    Multiname *m = multiname_new(&ns, name);
    jal_free(ns.name);
    if (code_out)
        *code_out = code;
    if (name_out)
        *name_out = multiname_clone(m);
    return trait_new_member(traits, nullptr, m);
}

// Pass 1 records type and flags and drops the value unevaluated. Pass 2 creates the trait and
// stores the value either as the trait's default or as initialiser code. In any other pass the
// value is just freed.
void declare_slot(const char *name, ClassInfo *type, Node *value)
{
    if (as3_pass != 1 && as3_pass != 2) {
        node_free(value);
        return;
    }
    Namespace access = modifiers2access(&slotstate_flags);
    bool is_static = slotstate_flags.flags & FLAG_MOD_STATIC;
    if (as3_pass == 1) {
        MemberInfo *m;
        if (in_class()) {
            ClassInfo *cls = state->cls->info;
            // An existing member of this name is not an error in itself; check_override judges it
            // by the new modifiers.
            if (MemberInfo *old = registry_findmember(cls, access.name, name, 1, is_static))
                check_override(old, slotstate_flags.flags);
            m = varinfo_register_onclass(cls, access.access, access.name, name, is_static);
        } else {
            // Unlike class members, package-level names cannot override anything, so a second
            // registration under the same name ends the compilation.
            if (registry_find(state->package, name))
                as3_error("package %s already contains '%s'", state->package, name);
            if (*access.name)
                as3_error("namespaces not allowed on package-level variables");
            m = varinfo_register_global(access.access, state->package, name);
        }
        m->type = type;
        // The record keeps the low eight bits of the modifiers; higher ones are lost here.
        m->flags |= static_cast<uint8_t>(slotstate_flags.flags & 0xff);
        if (slotstate_varconst == VARCONST_CONST)
            m->flags |= FLAG_CONST;
        store_info(m);
        node_free(value);
        return;
    }

    MemberInfo *info = static_cast<MemberInfo *>(fetch_info());
    Multiname *mname;
    CodeItem **code;
    Trait *t = add_abc_slot(&slotstate_flags, name, &mname, &code);
    if (type) {
        Namespace ns;
        Multiname tm;
        registry_fill_multiname(&tm, &ns, type);
        t->type_name = multiname_clone(&tm);
    }
    // In the ABC format a slot id of 0 leaves the numbering to the player.
    t->slot_id = 0;
    info->slot = 0;

    SlotValue v = evaluate(value);
    Constant *stored = nullptr;
    if (v.constant.type != CONSTANT_UNKNOWN) {
        // The player stores a slot's default as it stands: one of another
        // type is converted here, as a store into the slot converts.
        stored = constant_convert(&v.constant, type);
        if (stored) {
            t->value = stored;
            constant_free(info->value);
            // The trait takes the converted constant, so the record gets its own clone after its
            // former value is freed.
            info->value = constant_clone(stored);
        } else {
            // No conversion to the slot's type exists, so the constant becomes code and takes the
            // path of computed values below. It must be pushed before it is cleared.
            v.code = push_constant(&v.constant);
        }
        constant_clear(&v.constant);
    }
    // A computed value is assigned to the object in local 0 by code appended to the initialiser. A
    // missing or undefined value produces no code, and a const then loses FLAG_CONST in its
    // record.
    if (!stored && v.code.c && !is_pushundefined(v.code.c)) {
        CodeItem *c = abc_getlocal_0(*code);
        c = code_append(c, converttype(v.code.c, v.code.t, type));
        *code = abc_initproperty2(c, mname);
    } else if (!stored) {
        code_free(v.code.c);
        if (info->flags & FLAG_CONST)
            info->flags &= static_cast<uint8_t>(~FLAG_CONST);
    }
    if (slotstate_varconst == VARCONST_CONST)
        t->kind = TRAIT_CONST;
    multiname_destroy(mname);
}

// ---- local variables ----

CodeItem *declare_variable(const char *name, ClassInfo *type, Node *value)
{
    if (as3_pass != 1 && as3_pass != 2) {
        node_free(value);
        return nullptr;
    }
    if (variable_exists(name))
        as3_error("Variable %s already defined", name);
    MethodState *m = state->method;
    if (as3_pass == 1) {
        new_variable(m, name, type, true, false);
        node_free(value);
        return nullptr;
    }

    TypedCode v = node_read(value);
    CodeItem *c = nullptr;
    if (type) {
        // A typed variable is never left undefined: without a value it is set to its type's
        // default by explicit code.
        if (is_pushundefined(v.c)) {
            code_free(v.c);
            c = defaultvalue(nullptr, type);
        } else {
            c = converttype(v.c, v.t, type);
        }
    } else {
        if (is_pushundefined(v.c)) {
            code_free(v.c);
            // An untyped variable without a value produces no code at all,
            // but it is declared.
            if (!(m->uses_activation && find_slot(m, name))) {
                Variable *var = new_variable2(m, name, nullptr, true, false);
                var->init = m->compatibility_mode;
            }
            return nullptr;
        }
        c = abc_coerce_a(v.c);
    }
    // With an activation object the variable may already have a slot there; if none is found, it
    // gets a local register as in a method without activation.
    Variable *slot = m->uses_activation ? find_slot(m, name) : nullptr;
    if (slot) {
        slot->init = 1;
        slot->type = type;
        // setslot expects the object beneath the value on the stack, so the scope object is pushed
        // first and the value's code is appended to it.
        CodeItem *s = abc_getscopeobject(nullptr, 1);
        c = code_append(s, c);
        return abc_setslot(c, slot->index);
    }
    Variable *var = new_variable2(m, name, type, true, false);
    c = abc_setlocal(c, var->index);
    var->init = m->compatibility_mode;
    return c;
}

// ---- imports ----

void state_has_imports()
{
    if (state->has_own_imports)
        return;
    CompilerState *outer = state->outer;
    if (state->wildcard_imports) {
        List *copy = nullptr;
        for (const char *p : list_items<const char>(state->wildcard_imports))
            list_append_(&copy, qstrdup(p));
        // The former list is not freed, as the outer level may still be using it.
        state->wildcard_imports = copy;
    }
    // A table shared with the outer level is copied; the file level's is
    // its own already.
    if (outer && state->explicit_imports == outer->explicit_imports)
        state->explicit_imports = dict_clone(state->explicit_imports);
    state->has_own_imports = 1;
}

// Enters the package and all its parents: "a.b.c" adds "a", "a.b" and "a.b.c". The loop runs one
// step past the last character so that the end counts as a dot; an empty package adds the empty
// prefix. The table serves as a set, hence the null values.
void import_toplevel(const char *package)
{
    std::string_view p(package);
    for (size_t i = 0; i <= p.size(); i++) {
        if (i < p.size() && p[i] != '.')
            continue;
        std::string prefix(p.substr(0, i));
        if (!dict_contains(state->imported_prefixes, prefix.c_str()))
            dict_put(state->imported_prefixes, prefix.c_str(), nullptr);
    }
}

// The name is looked up in the current package. In pass 1 the record may still be null and is
// entered as such; pass 2 repeats the lookup.
void import_class(const char *name)
{
    SlotInfo *record = registry_find(state->package, name);
    if (as3_pass == 1 && !record)
        as3_schedule_class(state->package, name);
    state_has_imports();
    dict_put(state->explicit_imports, name, record);
}

void import_package_class(SlotInfo *record)
{
    if (as3_pass == 1 && !registry_find(record->package, record->name))
        as3_schedule_class(record->package, record->name);
    state_has_imports();
    dict_put(state->explicit_imports, record->name, record);
    import_toplevel(record->package);
}

void import_package(const char *package)
{
    // The comparison includes the dot: "flash.display" is not scheduled for loading, while
    // "flashy.ui" is.
    if (as3_pass == 1 && std::strncmp(package, "flash.", 6) != 0)
        as3_schedule_package(package);
    state_has_imports();
    list_append_(&state->wildcard_imports, qstrdup(package));
    import_toplevel(package);
}

// ---- namespaces ----

void add_active_url(const char *url)
{
    list_append_(&state->active_namespaces, namespace_new(0, url));
}

// The first URL entered for a name in this state stays. The namespace itself is a variable whose
// constant value is the URL: pass 1 puts it in the registry, where use_namespace reads it, and
// pass 2 puts it in a trait, with no initialiser code.
void declare_namespace(const Modifiers *mod, const char *name, const char *url)
{
    if (!dict_contains(state->namespaces, name))
        dict_put(state->namespaces, name, qstrdup(url));
    Namespace access = modifiers2access(mod);
    Namespace value = access2namespace(ACCESS_NAMESPACE, url);
    MemberInfo *m;
    if (as3_pass == 1) {
        m = varinfo_register_global(access.access, state->package, name);
        m->type = registry_getnamespaceclass();
        m->value = constant_new_namespace(&value);
        return;
    }
    if (as3_pass != 2)
        return;
    Trait *t = add_abc_slot(mod, name, nullptr, nullptr);
    t->value = constant_new_namespace(&value);
    t->type_name = classinfo_to_multiname(registry_getnamespaceclass());
}

// The kind is checked before the cast, because only a variable's record is read as a MemberInfo.
// An existing entry for the name is kept, but the URL is made active on every call.
void use_namespace(SlotInfo *record)
{
    SlotInfo *s = registry_resolve(record);
    if (!s)
        as3_error("Couldn't resolve namespace %s", record->name);
    if (s->kind != INFOTYPE_VAR)
        as3_error("%s.%s is not a public namespace (%d)", text(s->package), s->name, s->kind);
    Constant *c = static_cast<MemberInfo *>(s)->value;
    // The range test relies on the constants from package to static protected namespace being
    // numbered consecutively.
    bool is_namespace =
        c && (c->type == CONSTANT_PRIVATE_NAMESPACE || c->type == CONSTANT_NAMESPACE ||
              (c->type >= CONSTANT_PACKAGE_NAMESPACE && c->type <= CONSTANT_STATICPROTECTED_NAMESPACE));
    if (!is_namespace)
        as3_error("%s.%s is not a namespace", text(s->package), s->name);
    if (!dict_contains(state->namespaces, s->name))
        dict_put(state->namespaces, s->name, qstrdup(text(c->ns->name)));
    add_active_url(text(c->ns->name));
}

// ---- class names ----

SlotInfo *class_name(const char *name)
{
    if (as3_pass == 1) {
        const char *package = get_package_from_name(name);
        UnresolvedInfo *u = unresolvedinfo_new(package, name, nullptr);
        if (!package) {
            // A name without a package depends on the imports in force at this point, so they are
            // kept with the placeholder. The class may equally come from the current package,
            // which is why that is tried with the variant that tolerates failure.
            u->namespaces = get_current_imports();
            as3_schedule_class_noerror(state->package, name);
        }
        list_append_(&global->unresolved_infos, u);
        return u;
    }
    if (as3_pass != 2)
        return nullptr;
    SlotInfo *s = find_class(name);
    if (!s)
        as3_error("Could not find class/method %s (current package: %s)\n", name, state->package);
    registry_use(s);
    return s;
}

// The package is explicit, so no imports are kept with the placeholder and nothing is scheduled
// here. In pass 2 a name that is not in exactly that package is an error.
SlotInfo *package_and_class(const char *package, const char *name)
{
    if (as3_pass == 1) {
        UnresolvedInfo *u = unresolvedinfo_new(package, name, nullptr);
        list_append_(&global->unresolved_infos, u);
        return u;
    }
    if (as3_pass != 2)
        return nullptr;
    SlotInfo *s = registry_find(package, name);
    if (!s)
        as3_error("Couldn't find class/method %s.%s\n", package, name);
    registry_use(s);
    return s;
}
