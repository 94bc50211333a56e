// The values that the grammar's rules hand each other, besides those of
// the tokens: small records that fit into one 16-byte parser stack entry
// (see TokenValue in tokenizer.h, whose members they are).
#ifndef AS3_VALUES_H
#define AS3_VALUES_H

#include <cstdint>

struct CodeItem;
struct ClassInfo;
struct Constant;
struct List;

// Generated code with the static type of the value it leaves on the stack
// (null: any type).
struct TypedCode {
    CodeItem *c;
    ClassInfo *t;
};

// Modifier flags of declarations. 0x08 is dynamic on a class and override
// on a member; 0x10 is also set for interfaces.
enum {
    FLAG_MOD_FINAL = 0x1,
    FLAG_MOD_STATIC = 0x2,
    FLAG_MOD_DYNAMIC = 0x8,
    FLAG_MOD_OVERRIDE = 0x8,
    FLAG_MOD_NATIVE = 0x10,
    FLAG_MOD_INTERFACE = 0x10,
    FLAG_MOD_PUBLIC = 0x100,
    FLAG_MOD_PROTECTED = 0x200,
    FLAG_MOD_PRIVATE = 0x400,
    FLAG_MOD_INTERNAL = 0x800,
    FLAG_MOD_NAMESPACE = 0x1000,
};

struct Modifiers {
    int flags;
    char *ns; // an explicit namespace's name, or null
};

// A parameter of a function: name, type (null: any) and default value
// (pass 2 only; null: none).
struct Param {
    char *name;
    ClassInfo *type;
    Constant *value;
};

struct ParamList {
    List *list; // of Param
    uint8_t varargs;
};

// A list of pushed values (call arguments, array elements) with their count;
// also the object code and register of a with statement.
struct CodeAndNumber {
    CodeItem *cc;
    int number;
};

// namespace name = "uri"
struct NamespaceDecl {
    char *name;
    char *url;
};

// The head of a for statement: its label ("" for none) and whether it is a
// for each.
struct ForStart {
    char *name;
    uint8_t each;
};

// One case of a switch: its code and the first item of its body, where the
// case before it runs on.
struct CaseCode {
    CodeItem *code;
    CodeItem *body;
};

// The handlers of a try statement and its finally code (null: none).
struct CatchFinally {
    List *l; // of AbcException
    CodeItem *finally;
};

void params_free(ParamList *params); // the list with its entries

#endif
