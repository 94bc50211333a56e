/*
 * Expands the instruction list opcodes.def three times: into the table of instruction properties,
 * into a map from opcode byte to table row, and into one or two emitter functions per instruction.
 * The first two expansions must run over the same rows in the same order, because the map stores
 * row numbers of the table. An emitter turns its arguments into operand words and passes them to
 * emit, which links a new item behind the given one through add_opcode. Since each emitter returns
 * the new item, code is built by passing the last result to the next call.
 */
#include "as3/abc/opcodes.h"

#include <array>
#include <cstring>

#include "base/mem.h"

// The row number is the position in opcodes.def, not the opcode. The form column is ignored here;
// only the emitters use it.
const OpcodeInfo opcodes[OPCODE_ROWS] = {
#define OPCODE(name, op, params, pops, pushes, scope, flags, form)                                           \
    {op, #name, params, pops, pushes, scope, flags},
#include "as3/abc/opcodes.def"
#undef OPCODE
};

// Opcode byte to row index, -1 for bytes without an instruction.
static constexpr std::array<int16_t, 256> op2op = [] {
    std::array<int16_t, 256> map{};
    // Row 0 is a real instruction, so unused bytes need a value that no row can have.
    map.fill(-1);
    int16_t row = 0;
// Each row stores its own number under its opcode and moves on by one. If two rows had the same
// opcode, the later one would win.
#define OPCODE(name, op, params, pops, pushes, scope, flags, form) map[op] = row++;
#include "as3/abc/opcodes.def"
#undef OPCODE
    return map;
}();

const OpcodeInfo *opcode_get_info(int opcode)
{
    // The range is tested first, as the map has just 256 entries and a negative value cast to
    // size_t would index far outside it. The result points into the static table and is not to be
    // freed.
    if (opcode < 0 || opcode > 255 || op2op[static_cast<size_t>(opcode)] < 0)
        return nullptr;
    return &opcodes[op2op[static_cast<size_t>(opcode)]];
}

// Inserts behind atop, which need not be the last item: with A and C linked, adding B behind A
// gives A, B, C. A null atop starts a new list.
CodeItem *add_opcode(CodeItem *atop, uint8_t opcode)
{
    CodeItem *c = static_cast<CodeItem *>(jal_calloc(sizeof(CodeItem)));
    c->opcode = opcode;
    if (atop) {
        c->prev = atop;
        // The old successor has to be saved in the new item before atop->next is overwritten, or
        // the rest of the list would be lost.
        c->next = atop->next;
        atop->next = c;
        // There is no successor when atop was the last item.
        if (c->next)
            c->next->prev = c;
    }
    return c;
}

// Small numbers are kept in the pointer word itself, without an allocation. Such a word must be
// cast back, never dereferenced or freed.
static void *int_word(intptr_t v)
{
    return reinterpret_cast<void *>(v);
}

// The text must not be null and ends at its first NUL; the emitters ending in 2 take a counted
// string instead.
static CountedString *string_of(const char *text)
{
    return string_new3(text, static_cast<int>(strlen(text)));
}

// A double gets a heap block because it may be wider than a pointer, for example on 32-bit
// platforms.
static double *double_block(double value)
{
    double *d = static_cast<double *>(jal_alloc(sizeof(double)));
    *d = value;
    return d;
}

// An item with its two operand words.
static CodeItem *emit(CodeItem *prev, uint8_t opcode, void *word0 = nullptr, void *word1 = nullptr)
{
    // Linking comes first, then the operands; an instruction without operands keeps two null
    // words.
    CodeItem *c = add_opcode(prev, opcode);
    c->data[0] = word0;
    c->data[1] = word1;
    return c;
}

// ---- emitters, one per row of opcodes.def ----

#define ABC_EMITTER_PLAIN(insn)                                                                              \
    CodeItem *abc_##insn(CodeItem *prev)                                                                     \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn);                                                                    \
    }
// The sign is kept: -1 is widened to intptr_t as -1.
#define ABC_EMITTER_INT(insn)                                                                                \
    CodeItem *abc_##insn(CodeItem *prev, int value)                                                          \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, int_word(value));                                                   \
    }
// Widened directly from unsigned: with 64-bit pointers 0xffffffff stays 4294967295, where a detour
// through int would make it -1.
#define ABC_EMITTER_UINT(insn)                                                                               \
    CodeItem *abc_##insn(CodeItem *prev, unsigned int value)                                                 \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, int_word(static_cast<intptr_t>(value)));                            \
    }
// The object register is word 0 and the index register word 1; a reader of the item relies on this
// order.
#define ABC_EMITTER_REGS(insn)                                                                               \
    CodeItem *abc_##insn(CodeItem *prev, int object_register, int index_register)                            \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, int_word(object_register), int_word(index_register));               \
    }
// The target goes into branch and not into an operand word. For a forward jump, whose target does
// not exist yet, the caller can pass null and set branch on the returned item later.
#define ABC_EMITTER_BRANCH(insn)                                                                             \
    CodeItem *abc_##insn(CodeItem *prev, CodeItem *target)                                                   \
    {                                                                                                        \
        CodeItem *c = emit(prev, OPCODE_##insn);                                                             \
        c->branch = target;                                                                                  \
        return c;                                                                                            \
    }
// Stores the pointer itself, without a copy, so the object must stay valid for as long as the item
// refers to it. The name, string and namespace emitters below differ in this: they give the item
// its own copy.
#define ABC_EMITTER_OBJECT(insn, type)                                                                       \
    CodeItem *abc_##insn(CodeItem *prev, type *object)                                                       \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, object);                                                            \
    }
#define ABC_EMITTER_CLASS(insn) ABC_EMITTER_OBJECT(insn, AbcClass)
#define ABC_EMITTER_METHOD(insn) ABC_EMITTER_OBJECT(insn, AbcMethod)
#define ABC_EMITTER_SWITCH(insn) ABC_EMITTER_OBJECT(insn, LookupSwitch)
// As the object form, with the argument count as a number in word 1.
#define ABC_EMITTER_OBJECT_COUNT(insn, type)                                                                 \
    CodeItem *abc_##insn(CodeItem *prev, type *object, int count)                                            \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, object, int_word(count));                                           \
    }
#define ABC_EMITTER_BODY_COUNT(insn) ABC_EMITTER_OBJECT_COUNT(insn, AbcMethodBody)
#define ABC_EMITTER_METHOD_COUNT(insn) ABC_EMITTER_OBJECT_COUNT(insn, AbcMethod)
// The item gets a clone, so the caller keeps and frees its own namespace.
#define ABC_EMITTER_NAMESPACE(insn)                                                                          \
    CodeItem *abc_##insn(CodeItem *prev, const Namespace *ns)                                                \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, namespace_clone(ns));                                               \
    }
#define ABC_EMITTER_DOUBLE(insn)                                                                             \
    CodeItem *abc_##insn(CodeItem *prev, double value)                                                       \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, double_block(value));                                               \
    }
// Defines two functions per row. The one with 2 appended takes a counted string and so can carry
// NUL bytes, which the C text version would cut off.
#define ABC_EMITTER_STRING(insn)                                                                             \
    CodeItem *abc_##insn(CodeItem *prev, const char *text)                                                   \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, string_of(text));                                                   \
    }                                                                                                        \
    CodeItem *abc_##insn##2(CodeItem * prev, const CountedString *text)                                      \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, string_dup3(text));                                                 \
    }
// The first function parses the one-string syntax, the second clones a ready multiname. A null
// text or an unknown access word makes the parser return null, and the item is then still added,
// with a null operand.
#define ABC_EMITTER_NAME(insn)                                                                               \
    CodeItem *abc_##insn(CodeItem *prev, const char *name_text)                                              \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, multiname_fromstring(name_text));                                   \
    }                                                                                                        \
    CodeItem *abc_##insn##2(CodeItem * prev, const Multiname *name)                                          \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, multiname_clone(name));                                             \
    }
// The same pair of functions, with the argument count in word 1.
#define ABC_EMITTER_NAME_COUNT(insn)                                                                         \
    CodeItem *abc_##insn(CodeItem *prev, const char *name_text, int count)                                   \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, multiname_fromstring(name_text), int_word(count));                  \
    }                                                                                                        \
    CodeItem *abc_##insn##2(CodeItem * prev, const Multiname *name, int count)                               \
    {                                                                                                        \
        return emit(prev, OPCODE_##insn, multiname_clone(name), int_word(count));                            \
    }

// The form column is pasted onto ABC_EMITTER_ to choose the macro, so a row with form INT becomes
// a function taking an int. A new form in opcodes.def needs a macro of that name above, or this
// expansion does not compile.
#define OPCODE(name, op, params, pops, pushes, scope, flags, form) ABC_EMITTER_##form(name)
#include "as3/abc/opcodes.def"
#undef OPCODE
