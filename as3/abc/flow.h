#ifndef AS3_ABC_FLOW_H
#define AS3_ABC_FLOW_H

// The flow analysis of a method body's code and the bytecode writer.
//
// The analysis walks the code from its first item, along fall-through and
// every branch, and from every exception handler (with the caught value on
// the stack): it finds the largest operand-stack and scope-stack heights, the
// registers used and the method flags the code needs, reports stack
// mismatches and underflows, and raises the init scope depth of the classes
// and functions the code creates. The bytecode writer gives every item its
// byte offset and writes the code, registering its operands in the pool.

#include <cstdint>

#include "as3/abc/abc.h"
#include "as3/abc/pool.h"
#include "swf/types.h"

// Entry flags.
enum {
    FLOW_VISITED = 0x01,
    FLOW_ERROR = 0x02,
};

struct CodeFlowEntry {
    int64_t stack; // the heights before the item
    int64_t scope;
    CodeItem *code;
    uint8_t flags;
};

struct CodeFlow {
    CodeFlowEntry *stack; // one entry per item, in list order
    int64_t num;
    int64_t local_count; // highest register + 1
    int64_t max_stack;
    int64_t max_scope;
    int32_t flags; // METHOD_NEED_ACTIVATION, METHOD_SET_DXNS
};

struct CodeStats {
    int64_t max_stack;
    int64_t local_count;
    int64_t max_scope_depth;
    int32_t flags;
};

// Numbers the items (pos = index) and runs the analysis; null when the walk
// from the first item fails (a branch without a target). The exception list
// holds AbcException records; only their targets are used.
CodeFlow *code_get_stats(CodeItem *code, List *exceptions);
// The figures of code_get_stats as a CodeStats, or null.
CodeStats *code_get_statistics(CodeItem *code, List *exceptions);
// The walk from one item with the given heights; false on a branch without a
// valid target.
bool callcode(CodeFlow *flow, int64_t pos, int64_t stack, int64_t scope);
void handleregister(CodeFlow *flow, int64_t reg);
void stats_free(CodeFlow *flow);
void codestats_free(CodeStats *stats);

// Writes one instruction (with a null tag only measures it; pool operands
// are registered either way) and gives its size. code_length is where a
// branch to the end of the code (a null target) goes.
int opcode_write(Tag *tag, CodeItem *c, ConstantPool *pool, AbcFile *file, int code_length);
// Sets every item's pos to its byte offset and writes the U30 code length and
// the code; gives the length.
int code_write(Tag *tag, CodeItem *code, ConstantPool *pool, AbcFile *file);

#endif
