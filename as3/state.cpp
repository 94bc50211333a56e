/*
 * Holds the state of a compilation: a stack of scope levels in `state`, and in `global` what all
 * files share. A run goes from initialize_parser through initialize_file and finish_file for each
 * file in pass 1 and again in pass 2, to finish_parser; abandon_parser tears everything down from
 * any point. Records made in pass 1 are stored under the token count and fetched at the same count
 * in pass 2, so both passes must ask at the same tokens. Variables get their registers from the
 * method and are looked up through the levels.
 */
#include "as3/state.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "as3/classes.h"
#include "as3/common.h"
#include "as3/e4x.h"
#include "as3/functions.h"
#include "as3/initcode.h"
#include "as3/lookup.h"
#include "as3/shape.h"
#include "as3/tokenizer.h"
#include "base/mem.h"

// The innermost level; null between files.
CompilerState *state;
// Null except between initialize_parser and finish_parser or abandon_parser.
ParserGlobals *global;
int as3_pass;
char *internal_filename_package;

namespace
{

// A set: the names are the keys and the values stay null. It is separate from `global`, so it
// outlives a single compilation.
Dict *definitions;

template <class T> T *zeroed()
{
    return static_cast<T *>(jal_calloc(sizeof(T)));
}

// The count itself is stored in the pointer; nothing is allocated, and the result must not be
// dereferenced.
void *key_of(int count)
{
    return reinterpret_cast<void *>(static_cast<intptr_t>(count));
}

void free_variable(void *v)
{
    jal_free(v);
}

// The values of a text-keyed table, each once.
void free_values(Dict *d, void (*release)(void *))
{
    if (!d)
        return;
    dict_free_all(d, true, release);
    jal_free(d);
}

// Returns a snapshot, so the caller may release records whose destruction removes them from the
// same table, as methodstate_destroy does with live_methods.
std::vector<void *> values_of(Dict *d)
{
    std::vector<void *> out;
    for (int i = 0; i < d->hashsize; i++)
        for (DictEntry *e = d->slots[i]; e; e = e->next)
            out.push_back(e->data);
    return out;
}

// The records a compilation made outside the registry, and its tables.
void free_tables()
{
    // finish_file removes the table of each file it ends in pass 2, so this loop handles the ones
    // still registered.
    for (void *table : values_of(global->file2token2info))
        dict_destroy(static_cast<Dict *>(table));
    dict_destroy(global->file2token2info);
    for (ParsedClass *p : list_items<ParsedClass>(global->classes))
        parsedclass_free(p);
    list_free_(&global->classes);
    dict_destroy(global->live_methods);
    dict_destroy(global->live_classes);
    for (UnresolvedInfo *u : list_items<UnresolvedInfo>(global->unresolved_infos))
        unresolvedinfo_free(u);
    list_free_(&global->unresolved_infos);
    for (MemberInfo *m : list_items<MemberInfo>(global->inner_infos)) {
        // This has to come before the record and its name are freed, because the registry may
        // still hold a pseudo class for it.
        registry_forget(m);
        jal_free(const_cast<char *>(m->name));
        jal_free(m);
    }
    list_free_(&global->inner_infos);
}

} // namespace

// ---- the state stack ----

void new_state()
{
    CompilerState *s = zeroed<CompilerState>();
    CompilerState *outer = state;
    // The new level starts as a copy, so class, method, package and import tables are inherited by
    // pointer. The lines below replace what must be separate.
    if (outer)
        *s = *outer;
    s->outer = outer;
    s->level = outer ? outer->level + 1 : 1;
    s->vars = dict_new();
    s->namespaces = dict_new();
    // Only the outermost level lacks these tables and creates them; inner levels share them until
    // they are given their own.
    if (!s->explicit_imports)
        s->explicit_imports = dict_new();
    if (!s->imported_prefixes)
        s->imported_prefixes = dict_new();
    // Cleared so that state_destroy does not free the wildcard imports borrowed from the outer
    // level.
    s->has_own_imports = 0;
    s->new_vars = 0;
    // The list is cloned but its Namespace records are shared. Entries appended later belong to
    // this level and do not show up in the outer one.
    s->active_namespaces = outer ? list_clone_(&outer->active_namespaces) : nullptr;
    state = s;
}

// The outer level must still be alive, since comparing with it tells which tables and namespaces
// are merely borrowed. The package name is not freed here.
void state_destroy(CompilerState *s)
{
    CompilerState *outer = s->outer;
    if (s->has_own_imports || !outer) {
        for (char *p : list_items<char>(s->wildcard_imports))
            jal_free(p);
        list_free_(&s->wildcard_imports);
    }
    if (!outer || s->explicit_imports != outer->explicit_imports)
        dict_destroy(s->explicit_imports);
    if (!outer || s->imported_prefixes != outer->imported_prefixes)
        dict_destroy(s->imported_prefixes);
    // No release function is passed: the variables are freed with the method's allvars.
    free_values(s->vars, nullptr);
    free_values(s->namespaces, jal_free);
    // The namespaces opened at this level come after the outer level's.
    int inherited = outer ? list_length_(outer->active_namespaces) : 0;
    // With 2 namespaces in the outer list and 3 here, items 0 and 1 are left alone and item 2 is
    // destroyed.
    int i = 0;
    for (Namespace *ns : list_items<Namespace>(s->active_namespaces))
        if (i++ >= inherited)
            namespace_destroy(ns);
    list_free_(&s->active_namespaces);
    jal_free(s);
}

void old_state()
{
    if (!state || !state->outer)
        as3_error("invalid nesting");
    CompilerState *leaving = state;
    CompilerState *outer = leaving->outer;
    // Method and class states from pass 1 are needed again in pass 2, so they are released only
    // when pass 2 leaves the level that introduced them. Inner functions and the two initialisers
    // of a class are not destroyed at this point.
    if (as3_pass == 2) {
        ClassState *cls = leaving->cls;
        bool own_class = cls && cls != outer->cls;
        MethodState *m = leaving->method;
        bool class_method = own_class && (m == cls->init || m == cls->static_init);
        if (m && m != outer->method && !m->inner && !class_method)
            methodstate_destroy(m);
        if (own_class)
            classstate_destroy(cls);
    }
    // `state` moves outward first, so it never points to a freed level.
    state = outer;
    state_destroy(leaving);
}

void put_growing(Dict *table, const void *key, void *record)
{
    // Grows once there is one entry per slot: a table of 10 slots holding 10 entries becomes 21
    // slots. The added 1 also lets a table of size 0 grow.
    if (table->num >= table->hashsize)
        dict_expand(table, 2 * table->hashsize + 1);
    dict_put(table, key, record);
}

MethodState *methodstate_new()
{
    MethodState *m = zeroed<MethodState>();
    m->allvars = dict_new();
    // Being listed here is what lets abandon_parser find and free methods that no scope level has
    // released.
    put_growing(global->live_methods, m, m);
    return m;
}

void methodstate_destroy(MethodState *m)
{
    if (!m)
        return;
    // Taken off the live table first, so that abandon_parser cannot free it a second time.
    dict_del(global->live_methods, m);
    dict_destroy(m->unresolved_names);
    list_free_(&m->inner_functions);
    list_deep_free_(&m->slot_parameters);
    // allvars holds every variable; the per-block tables only point to them.
    free_values(m->allvars, free_variable);
    if (m->slots)
        dict_destroy(m->slots);
    code_free(m->header_code);
    code_free(m->scope_code);
    jal_free(m);
}

// ---- the two-pass tables ----

void store_info(void *record)
{
    // One token can carry one record. A second store at the same count would make pass 2 fetch the
    // wrong one, hence the internal error.
    if (dict_contains(global->token2info, key_of(as3_tokencount)))
        internal_error("as3/state", __LINE__, "store_info");
    dict_put(global->token2info, key_of(as3_tokencount), record);
}

// Null means that pass 1 stored nothing at this token; callers for whom that is a normal case use
// this instead of fetch_info.
void *fetch_info_or_null()
{
    return dict_lookup(global->token2info, key_of(as3_tokencount));
}

void *fetch_info()
{
    void *record = fetch_info_or_null();
    if (!record)
        as3_error("internal error: skewed tokencount");
    return record;
}

// ---- compilation and files ----

void initialize_parser()
{
    global = zeroed<ParserGlobals>();
    global->file = abc_file_new();
    global->file->flags &= ~1u;
    global->file2token2info = dict_new();
    // All files share this one script: finish_parser joins their code in its body.
    global->init = abc_initscript(global->file);
    global->live_methods = dict_new2(&ptr_type);
    global->live_classes = dict_new2(&ptr_type);
}

AbcFile *finish_parser()
{
    AbcMethodBody *body = global->init->method->body;
    // The order in the body is the code of file_functions, the class list, then the files' own
    // code and a final returnvoid. Each list is set to null in `global` once the body owns it.
    body->code = global->file_functions;
    global->file_functions = nullptr;
    initcode_add_classlist(global->init, global->classes);
    body->code = abc_returnvoid(code_append(body->code, global->file_codes));
    global->file_codes = nullptr;
    // Has to follow initcode_add_classlist, which reads the parsed classes that are freed here.
    free_tables();
    AbcFile *file = global->file;
    jal_free(global);
    global = nullptr;
    return file;
}

// Works at any stage, even when no file is open or no parser exists. The levels are unwound from
// the innermost outwards because state_destroy looks at the outer one.
void abandon_parser()
{
    while (state) {
        CompilerState *outer = state->outer;
        // A package name belongs to the level that set it.
        if (!outer || state->package != outer->package)
            jal_free(state->package);
        state_destroy(state);
        state = outer;
    }
    if (global) {
        for (void *c : values_of(global->live_classes))
            jal_free(c);
        // The methods go before free_tables, which destroys the live_methods table they remove
        // themselves from.
        for (void *m : values_of(global->live_methods))
            methodstate_destroy(static_cast<MethodState *>(m));
        free_tables();
        code_free(global->file_code);
        code_free(global->file_codes);
        code_free(global->file_functions);
        abc_file_free(global->file);
        jal_free(global);
        global = nullptr;
    }
    jal_free(internal_filename_package);
    internal_filename_package = nullptr;
    as3_pass = 0;
}

void initialize_file(const char *name, const char *full_path)
{
    (void)full_path;
    if (state)
        as3_error("invalid call to initialize_file during parsing of another file");
    new_state();
    xml_reset();
    state->package = qstrdup(name);
    jal_free(internal_filename_package);
    internal_filename_package = qstrdup(name);

    // Pass 1 creates the table for the current file name and pass 2 finds it again, so the name
    // must be the same in both passes.
    Dict *table = static_cast<Dict *>(dict_lookup(global->file2token2info, current_filename));
    if (!table) {
        table = dict_new2(&int_type);
        dict_put(global->file2token2info, current_filename, table);
    }
    global->token2info = table;

    if (as3_pass == 1) {
        MethodState *m = methodstate_new();
        m->uses_scope = 1;
        state->method = m;
        // Stored before the file's own records, at the token count where pass 2 fetches it a few
        // lines below.
        store_info(m);
    } else if (as3_pass == 2) {
        MethodState *m = static_cast<MethodState *>(fetch_info());
        state->method = m;
        // Pass 1 already counted registers on this same record; pass 2 numbers them afresh.
        m->next_register = 0;
        function_initvars(m, false, nullptr, nullptr, true);
        global->file_code = nullptr;
    }
}

void finish_file()
{
    if (!state || state->level != 1)
        as3_error("unexpected end of file in pass %d", as3_pass);
    if (as3_pass == 2) {
        Dict *table = static_cast<Dict *>(dict_lookup(global->file2token2info, current_filename));
        // Unregistered before it is destroyed, or free_tables would destroy it again.
        dict_del(global->file2token2info, current_filename);
        dict_destroy(table);
        global->token2info = nullptr;
        MethodState *m = state->method;
        CodeItem *header = method_header(m);
        if (global->file_code) {
            // Runs behind the code of the files before: its scopes are
            // popped again, and it does not return.
            int scopes = 0;
            for (CodeItem *c = header; c; c = c->prev)
                scopes += c->opcode == OPCODE_pushscope || c->opcode == OPCODE_pushwith;
            CodeItem *c = wrap_function(header, nullptr, global->file_code);
            // wrap_function makes sure of a return at the end; a returnvoid there would keep the
            // next file's code from running.
            if (c->opcode == OPCODE_returnvoid)
                c = code_cutlast(c);
            while (scopes--)
                c = abc_popscope(c);
            global->file_codes = code_append(global->file_codes, c);
            // The handlers of its try statements go to the script's body.
            AbcMethodBody *body = global->init->method->body;
            // The exception records move to the script's body; only the list that held them is
            // freed, before the method goes.
            for (AbcException *e : list_items<AbcException>(m->exceptions))
                list_append_(&body->exceptions, e);
            list_free_(&m->exceptions);
        } else {
            // A file without code of its own adds nothing to the script, so its header is dropped.
            code_free(header);
        }
        global->file_code = nullptr;
        methodstate_destroy(m);
        state->method = nullptr;
    }
    jal_free(state->package);
    state_destroy(state);
    state = nullptr;
}

AbcScript *file_init_script()
{
    return global->init;
}

// ---- variables ----

int alloc_local()
{
    return state->method->next_register++;
}

// Returns an existing slot variable if allowed, else a new record with the next register. Outside
// compatibility mode, a name may be declared once per level but may hide one from an outer level;
// in compatibility mode names cover the whole function.
Variable *new_variable2(MethodState *method, const char *name, ClassInfo *type, bool init, bool maybe_slot)
{
    if (maybe_slot && name) {
        if (Variable *v = find_slot(method, name)) {
            // The slot's record is returned unchanged, but a register number is used up all the
            // same.
            alloc_local();
            return v;
        }
    }
    Variable *v = zeroed<Variable>();
    v->type = type;
    v->init = v->kill = init;
    if (!name) {
        v->index = method->next_register++;
        // Registered nowhere, so the method frees it with its variables.
        dict_put(method->allvars, "", v);
        return v;
    }
    if (method->compatibility_mode) {
        if (as3_pass == 2) {
            if (Variable *old = static_cast<Variable *>(dict_lookup(method->allvars, name))) {
                // Redeclaring a variable in pass 2 is accepted if the type is the same record or
                // the earlier one is still an unresolved name; the first record and its register
                // are then reused.
                if (old->type == type || (old->type && old->type->kind == INFOTYPE_UNRESOLVED)) {
                    jal_free(v);
                    return old;
                }
                jal_free(v);
                as3_error("variable %s already defined.", name);
            }
        }
        v->index = method->next_register++;
    } else {
        if (dict_contains(state->vars, name)) {
            jal_free(v);
            as3_error("variable %s already defined", name);
        }
        v->index = method->next_register++;
        // The level's table decides visibility and duplicates; the entry in allvars below provides
        // ownership and function-wide lookup.
        dict_put(state->vars, name, v);
    }
    dict_put(method->allvars, name, v);
    return v;
}

int new_variable(MethodState *method, const char *name, ClassInfo *type, bool init, bool maybe_slot)
{
    return new_variable2(method, name, type, init, maybe_slot)->index;
}

// The search goes outwards and ends with the first level whose new_vars is set; that level is
// still searched, those beyond it are not. Compatibility mode ignores levels altogether.
Variable *find_variable(CompilerState *s, const char *name)
{
    if (s->method && s->method->compatibility_mode)
        return static_cast<Variable *>(dict_lookup(s->method->allvars, name));
    for (; s; s = s->outer) {
        if (Variable *v = static_cast<Variable *>(dict_lookup(s->vars, name)))
            return v;
        if (s->new_vars)
            break;
    }
    return nullptr;
}

Variable *find_variable_safe(CompilerState *s, const char *name)
{
    Variable *v = find_variable(s, name);
    if (!v)
        as3_error("undefined variable: %s", name);
    return v;
}

// Checks the current level only, so it can be false for a name that find_variable would find
// further out.
bool variable_exists(const char *name)
{
    return dict_contains(state->vars, name);
}

Variable *find_slot(MethodState *method, const char *name)
{
    if (!method || !method->slots)
        return nullptr;
    return static_cast<Variable *>(dict_lookup(method->slots, name));
}

// Collects each missing name once. insert_unresolved later compares these names with the variables
// of the enclosing function.
void unknown_variable(const char *name)
{
    MethodState *m = state->method;
    if (!m->unresolved_names)
        m->unresolved_names = dict_new();
    if (!dict_contains(m->unresolved_names, name))
        dict_put(m->unresolved_names, name, nullptr);
}

// Gives each inner function a variable in the enclosing method, typed with its pseudo class. As
// init is false, var_block adds neither a default nor a kill for it. A slot number from pass 1 is
// taken over only if it is not 0.
void innerfunctions2vars(MethodState *method)
{
    for (MethodState *inner : list_items<MethodState>(method->inner_functions)) {
        Variable *v = new_variable2(method, inner->info->name, slotinfo_asclass(inner->info), false, false);
        inner->inner_var_register = v->index;
        if (inner->pass1_slot)
            inner->inner_var_slot = inner->pass1_slot;
        v->inner = inner;
    }
}

// Adds to `names` the parent's variables that this function or any nested deeper uses.
// `state->method` must be the parent. If g contains h and only h uses the parent's x, x is added
// and h is marked as using parent variables, but g is not.
void insert_unresolved(MethodState *method, Dict *names, Dict *parent_vars)
{
    if (!method->inner)
        internal_error("as3/parser_help", 912, "insert_unresolved");
    if (Dict *u = method->unresolved_names) {
        for (int i = 0; i < u->hashsize; i++)
            for (DictEntry *e = u->slots[i]; e; e = e->next) {
                const char *name = static_cast<const char *>(e->key);
                if (!dict_contains(parent_vars, name))
                    continue;
                method->uses_parent_vars = 1;
                state->method->uses_activation = 1;
                if (!dict_contains(names, name))
                    dict_put(names, name, nullptr);
            }
    }
    for (MethodState *inner : list_items<MethodState>(method->inner_functions))
        insert_unresolved(inner, names, parent_vars);
}

// One temporary per method, created on first use and then shared, so its value does not survive
// another use. 0 stands for "none yet", which is why register 0 must already be taken when this is
// called.
int gettempvar()
{
    MethodState *m = state->method;
    if (!m->temp_register)
        m->temp_register = alloc_local();
    if (!m->temp_register)
        internal_error("as3/parser_help", 206, "gettempvar");
    return m->temp_register;
}

// ---- namespaces and access ----

const char *lookup_namespace(const char *name)
{
    // Namespaces declared in the open levels win, innermost first; after that a package-level
    // variable holding a namespace constant is tried. Null means unknown, while a variable with
    // any other value is an error.
    for (CompilerState *s = state; s; s = s->outer)
        if (const char *url = static_cast<const char *>(dict_lookup(s->namespaces, name)))
            return url;
    SlotInfo *record = find_class(name);
    if (!record || record->kind != INFOTYPE_VAR)
        return nullptr;
    MemberInfo *m = static_cast<MemberInfo *>(record);
    Constant *c = m->value;
    if (c && (c->type == CONSTANT_PRIVATE_NAMESPACE || c->type == CONSTANT_NAMESPACE ||
              (c->type >= CONSTANT_PACKAGE_NAMESPACE && c->type <= CONSTANT_STATICPROTECTED_NAMESPACE)))
        return c->ns->name;
    as3_error("%s.%s is not a namespace", m->package, name);
}

Namespace modifiers2access(const Modifiers *mod)
{
    int f = mod->flags;
    bool pub = f & FLAG_MOD_PUBLIC, prot = f & FLAG_MOD_PROTECTED, priv = f & FLAG_MOD_PRIVATE,
         internal = f & FLAG_MOD_INTERNAL;
    if (f & FLAG_MOD_NAMESPACE) {
        if (prot || priv || internal)
            as3_error("invalid combination of access levels and namespaces");
        const char *url = lookup_namespace(mod->ns);
        // In pass 1 the declaration may still lie ahead, so the written name stands in for the
        // URL; pass 2 insists on finding it.
        if (!url) {
            if (as3_pass == 2)
                as3_error("unknown namespace: %s (pass %d)", mod->ns, as3_pass);
            url = mod->ns;
        }
        return access2namespace(ACCESS_NAMESPACE, url);
    }
    if (pub && !prot && !priv && !internal)
        return access2namespace(ACCESS_PACKAGE, "");
    if (priv && !pub && !prot && !internal)
        return access2namespace(ACCESS_PRIVATE, "");
    // No modifier and `internal` both give package-internal access, and `protected` alone gives
    // protected. `protected internal` reaches the error below, as does `public` or `private` with
    // another level.
    if (!pub && !priv) {
        if (!prot)
            return access2namespace(ACCESS_PACKAGEINTERNAL, "");
        if (!internal)
            return access2namespace(ACCESS_PROTECTED, "");
    }
    as3_error("invalid combination of access levels");
}

MemberInfo *findmember_nsset(ClassInfo *cls, const char *name, int superclasses, bool is_static)
{
    return registry_findmember_nsset(cls, state->active_namespaces, name, superclasses, is_static);
}

// Setting a name twice has no further effect, and no parser needs to exist yet.
void as3_set_define(const char *name)
{
    if (!definitions)
        definitions = dict_new();
    if (!dict_contains(definitions, name))
        dict_put(definitions, name, nullptr);
}
