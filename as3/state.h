// The compiler's context while the grammar runs: a stack of states, one per
// nested scope (file, package, class, function, block), one record per
// function body, the local variables, and the tables through which the
// second pass finds the records that the first pass made.
//
// Every file is parsed twice over the same tokens. Pass 1 registers the
// declarations and makes the records of classes, functions and member
// variables; pass 2 generates code. Each record that pass 2 needs is stored
// under the number of tokens read at the grammar point that made it
// (as3_tokencount), and pass 2 looks it up at the same point; both passes
// read the same tokens and reduce in the same order, so the counts agree.
#ifndef AS3_STATE_H
#define AS3_STATE_H

#include <cstdint>

#include "as3/abc/abc.h"
#include "as3/registry.h"
#include "as3/values.h"
#include "base/dict.h"
#include "base/list.h"

struct ClassState;
struct MethodState;
struct ParsedClass;

// A local variable, parameter or activation slot.
struct Variable {
    int index;       // register, or slot number for slot variables
    ClassInfo *type; // null: any
    uint8_t init;    // the default value is stored at the start of its block
    uint8_t kill;    // a kill at the end of its block
    uint8_t is_parameter;
    MethodState *inner; // the inner function it holds, or null
};

// One function body: a method, a constructor, a package-level function, an
// inner function, a class initialiser or the code of a file.
struct MethodState {
    MemberInfo *info; // the registry record (null for file code)
    uint8_t has_try;
    uint8_t uses_scope; // the body pushes its scope
    uint8_t is_constructor;
    uint8_t has_super; // calls the super constructor itself
    uint8_t no_class;  // at file or package level
    uint8_t is_static;
    int32_t next_register;
    Dict *unresolved_names; // names used and not found (inner functions)
    Dict *allvars;          // name -> Variable, all blocks
    uint8_t inner;
    uint8_t uses_parent_vars;
    uint8_t compatibility_mode; // variables are function-wide
    // 0: variables in registers; 1 once inner functions use variables of
    // this body; at the end of pass 1 the number of slots plus one.
    int32_t uses_activation;
    Dict *slots; // name -> Variable whose index is an activation slot
    int32_t activation_register;
    int32_t arguments_register; // 0: the body does not use arguments
    AbcMethod *abc;             // pass 2
    int32_t inner_var_register; // where the parent keeps this inner function
    int32_t inner_var_slot;
    int8_t pass1_slot;
    CodeItem *header_code; // before the body (parameter defaults, member initialisers)
    CodeItem *scope_code;
    List *exceptions;      // AbcException
    List *inner_functions; // MethodState
    // The register of the temporary of toreadwrite and friends; 0 until used.
    int32_t temp_register;
    // Registers below this one stay free for others: a class's member
    // initialisers run at the start of the constructor, after its parameters.
    int32_t first_free_register;
    // The pass-1 parameter count (rest included) and the use of arguments,
    // so that the member initialisers of a class know the registers of its
    // constructor.
    int32_t parameter_registers;
    // Parameters that live in activation slots: SlotParameter records.
    List *slot_parameters;
};

struct SlotParameter {
    int32_t reg;
    int32_t slot;
};

// One nesting level of the source.
struct CompilerState {
    CompilerState *outer;
    int32_t level;           // the file is 1
    char *package;           // at file level the file-internal package
    List *wildcard_imports;  // of char* (package names)
    Dict *imported_prefixes; // package prefixes usable by imports
    Dict *explicit_imports;  // class name -> the record (null: not known yet)
    Dict *namespaces;        // namespace name -> URI, declared here
    List *active_namespaces; // of Namespace: use namespace
    uint8_t has_own_imports;
    uint8_t new_vars; // a function body starts here: variable searches stop
    uint8_t in_filter;
    uint8_t in_package; // inside a package block
    ClassState *cls;
    MethodState *method;
    char *catch_name;
    int32_t switch_register;
    Dict *vars; // name -> Variable declared at this level
};

// One compilation (all the ActionScript 3 of one movie).
struct ParserGlobals {
    AbcFile *file;
    List *classes; // ParsedClass, in declaration order
    // The one script of the file: it holds the package-level variables and
    // functions, creates the classes, then runs the package-level code of
    // every file in the order of the source.
    AbcScript *init;
    CodeItem *file_code;      // the package-level code of the current file
    CodeItem *file_codes;     // that of the files before it, each closed
    CodeItem *file_functions; // makes the package-level functions, before the classes
    Dict *token2info;         // token count -> record, of the current file
    Dict *file2token2info;    // file name -> its token2info
    List *unresolved_infos;   // every UnresolvedInfo made, freed at the end
    List *inner_infos;        // the records of inner functions, freed at the end
    // The body and class records not freed yet, for a compilation that an
    // error stops: MethodState -> itself, ClassState -> itself.
    Dict *live_methods;
    Dict *live_classes;
};

extern CompilerState *state;
extern ParserGlobals *global;
extern int as3_pass; // 1, 2, or 0 while a metadata block is parsed
extern char *internal_filename_package;

// ---- the state stack ----

void new_state();
void old_state();
void state_destroy(CompilerState *s);
MethodState *methodstate_new();
void methodstate_destroy(MethodState *m);

// ---- compilation and files ----

void initialize_parser();
AbcFile *finish_parser();
void initialize_file(const char *name, const char *full_path);
void finish_file();
// Frees the state of a compilation that an error stopped (the stack, the
// tables, the file); nothing is left for the next one.
void abandon_parser();

// A record into a table that only finds records by their key (no output
// depends on its order): the table grows with its entries, so that finding
// and deleting stay fast.
void put_growing(Dict *table, const void *key, void *record);

// Stores and finds again the records of the two passes.
void store_info(void *record);
void *fetch_info();
void *fetch_info_or_null();

// The script of package-level variables and functions: the one script,
// whose code runs the package-level statements after creating the classes
// (players run one script first and the others only when a name of theirs
// is looked up, so statements in a script of their own might never run).
AbcScript *file_init_script();

// ---- variables ----

int alloc_local();
Variable *new_variable2(MethodState *method, const char *name, ClassInfo *type, bool init, bool maybe_slot);
int new_variable(MethodState *method, const char *name, ClassInfo *type, bool init, bool maybe_slot);
Variable *find_variable(CompilerState *s, const char *name);
Variable *find_variable_safe(CompilerState *s, const char *name);
bool variable_exists(const char *name);
Variable *find_slot(MethodState *method, const char *name);
void unknown_variable(const char *name);
void innerfunctions2vars(MethodState *method);
void insert_unresolved(MethodState *method, Dict *names, Dict *parent_vars);
int gettempvar();

// ---- namespaces and access ----

const char *lookup_namespace(const char *name);
// The ABC namespace kind and text of the modifiers.
Namespace modifiers2access(const Modifiers *mod);
MemberInfo *findmember_nsset(ClassInfo *cls, const char *name, int superclasses, bool is_static);
void as3_set_define(const char *name);

// The namespace text of the private members of the class being compiled,
// unique to it ("package:Class").
const char *private_namespace_name(const ClassInfo *cls);

#endif
