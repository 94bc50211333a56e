#ifndef AS3_ABC_OPCODES_H
#define AS3_ABC_OPCODES_H

// AVM2 instructions in memory: the instruction record CodeItem, the table
// `opcodes` that describes every instruction (operands, stack and scope
// effects, control flow), and one emitter per instruction, abc_<name>, that
// links a new instruction directly behind the item it is given and returns
// it (a null item starts a new list). Instruction lists are doubly linked and
// handed around by their last item; see code.h for what is done with them.
//
// Everything here is generated from the one instruction list opcodes.def.

#include <cstdint>

#include "as3/abc/names.h"
#include "base/strings.h"

struct AbcMethod;
struct AbcMethodBody;
struct AbcClass;
struct LookupSwitch;

struct CodeItem {
    // The operand words, as the row's operand letters say (the first letter
    // describes data[0], the second data[1]; debug keeps its register number
    // in data[1]).
    void *data[2];
    CodeItem *next;
    CodeItem *prev;
    CodeItem *branch; // the target of a jump or conditional branch; null is the end of the code
    int32_t pos;      // the index while the flow analysis runs, the byte offset once written
    uint8_t opcode;
};

// Operand letters of a row (what an operand word holds):
//   2  a Multiname (owned)          n  a count
//   r  a register number            u  an unsigned number (slot, scope index, line, short)
//   b  a byte value                 I  an int32 value       U  a uint32 value
//   f  a double in an 8-byte block (owned)
//   s  a CountedString (owned)      N  a Namespace (owned)
//   m  an AbcMethod                 i  an AbcMethodBody     c  an AbcClass
//   j  nothing: the target is the branch link
//   S  a LookupSwitch (owned)       D  a register name text (owned); data[1] the register

// Row flags.
enum {
    OP_REGISTER = 0x0001,     // uses its r registers, or the one in the low bits of the opcode
    OP_STACK_ARGS = 0x0002,   // takes n more values, n being its n operand
    OP_RUNTIME_NAME = 0x0004, // takes a namespace and/or a name when its multiname is a run-time one
    OP_SET_DXNS = 0x0008,     // sets the default XML namespace
    OP_RETURN = 0x0010,       // the flow ends here
    OP_THROW = 0x0020,        // the flow ends here
    OP_BRANCH = 0x0040,       // conditional branch to the branch link
    OP_JUMP = 0x0080,         // unconditional jump to the branch link
    OP_LABEL = 0x0100,
    OP_LOOKUPSWITCH = 0x0200,
    OP_NEED_ACTIVATION = 0x0400, // creates the activation object
    OP_STACK_PAIRS = 0x0800,     // takes 2n more values (name/value pairs)
    OP_INTERNAL = 0x8000,        // a pseudo-instruction of the compiler, never written to a file
};

struct OpcodeInfo {
    uint8_t opcode;
    const char *name;
    const char *params; // operand letters, at most two
    int32_t pops;       // 0 or negative: minus the values always taken from the stack
    int32_t pushes;
    int32_t scope; // change of the scope stack
    int32_t flags;
};

// The opcode of every instruction: OPCODE_getlocal_0, OPCODE___break__ ...
enum {
#define OPCODE(name, op, params, pops, pushes, scope, flags, form) OPCODE_##name = op,
#include "as3/abc/opcodes.def"
#undef OPCODE
};

enum {
#define OPCODE(name, op, params, pops, pushes, scope, flags, form) OPCODE_ROW_##name,
#include "as3/abc/opcodes.def"
#undef OPCODE
    OPCODE_ROWS
};

extern const OpcodeInfo opcodes[OPCODE_ROWS];

// The row of an opcode byte, or null when no instruction has that byte.
const OpcodeInfo *opcode_get_info(int opcode);

// A zeroed item with the opcode, linked directly behind atop (between it and
// its former successor); a null atop makes a list of its own.
CodeItem *add_opcode(CodeItem *atop, uint8_t opcode);

// An integer operand word.
inline intptr_t code_operand_int(const CodeItem *c, int i)
{
    return reinterpret_cast<intptr_t>(c->data[i]);
}

// ---- emitters ----
//
// Record forms (suffix 2) and abc_pushnamespace take clones, so the caller
// keeps its own record; text forms parse or copy the text. Methods, classes
// and method bodies are referred to, not owned; a LookupSwitch passes into
// the item's ownership. A branch target may be null and set later.

#define ABC_EMITTER_PLAIN(insn) CodeItem *abc_##insn(CodeItem *prev);
#define ABC_EMITTER_INT(insn) CodeItem *abc_##insn(CodeItem *prev, int value);
#define ABC_EMITTER_UINT(insn) CodeItem *abc_##insn(CodeItem *prev, unsigned int value);
#define ABC_EMITTER_REGS(insn) CodeItem *abc_##insn(CodeItem *prev, int object_register, int index_register);
#define ABC_EMITTER_BRANCH(insn) CodeItem *abc_##insn(CodeItem *prev, CodeItem *target);
#define ABC_EMITTER_CLASS(insn) CodeItem *abc_##insn(CodeItem *prev, AbcClass *cls);
#define ABC_EMITTER_METHOD(insn) CodeItem *abc_##insn(CodeItem *prev, AbcMethod *method);
#define ABC_EMITTER_SWITCH(insn) CodeItem *abc_##insn(CodeItem *prev, LookupSwitch *table);
#define ABC_EMITTER_BODY_COUNT(insn) CodeItem *abc_##insn(CodeItem *prev, AbcMethodBody *body, int count);
#define ABC_EMITTER_METHOD_COUNT(insn) CodeItem *abc_##insn(CodeItem *prev, AbcMethod *method, int count);
#define ABC_EMITTER_NAMESPACE(insn) CodeItem *abc_##insn(CodeItem *prev, const Namespace *ns);
#define ABC_EMITTER_DOUBLE(insn) CodeItem *abc_##insn(CodeItem *prev, double value);
#define ABC_EMITTER_STRING(insn)                                                                             \
    CodeItem *abc_##insn(CodeItem *prev, const char *text);                                                  \
    CodeItem *abc_##insn##2(CodeItem * prev, const CountedString *text);
#define ABC_EMITTER_NAME(insn)                                                                               \
    CodeItem *abc_##insn(CodeItem *prev, const char *name_text);                                             \
    CodeItem *abc_##insn##2(CodeItem * prev, const Multiname *name);
#define ABC_EMITTER_NAME_COUNT(insn)                                                                         \
    CodeItem *abc_##insn(CodeItem *prev, const char *name_text, int count);                                  \
    CodeItem *abc_##insn##2(CodeItem * prev, const Multiname *name, int count);

#define OPCODE(name, op, params, pops, pushes, scope, flags, form) ABC_EMITTER_##form(name)
#include "as3/abc/opcodes.def"
#undef OPCODE

#undef ABC_EMITTER_PLAIN
#undef ABC_EMITTER_INT
#undef ABC_EMITTER_UINT
#undef ABC_EMITTER_REGS
#undef ABC_EMITTER_BRANCH
#undef ABC_EMITTER_CLASS
#undef ABC_EMITTER_METHOD
#undef ABC_EMITTER_SWITCH
#undef ABC_EMITTER_BODY_COUNT
#undef ABC_EMITTER_METHOD_COUNT
#undef ABC_EMITTER_NAMESPACE
#undef ABC_EMITTER_DOUBLE
#undef ABC_EMITTER_STRING
#undef ABC_EMITTER_NAME
#undef ABC_EMITTER_NAME_COUNT

#endif
