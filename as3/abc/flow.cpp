/*
 * Computes the stack, scope and register needs of an instruction list and turns such a list into
 * bytecode. The analysis numbers the items, keeps one entry per item in a shared CodeFlow and lets
 * callcode walk every path from the first item and then from each exception handler, merging the
 * maxima into that record. The writer makes two passes over the list: the first measures each
 * instruction and sets its byte offset, the second writes the bytes with branch distances taken
 * from those offsets. Both halves use the pos field of the items, as an index in the analysis and
 * as a byte offset in the writer, so running one invalidates the numbers the other left.
 */
#include "as3/abc/flow.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/mem.h"
#include "swf/tags.h"

// ---- the analysis ----

void handleregister(CodeFlow *flow, int64_t reg)
{
    // Registers count from 0, so use of register 3 needs a count of 4. The count only grows, which
    // lets separate walks share one CodeFlow.
    if (reg + 1 > flow->local_count)
        flow->local_count = reg + 1;
}

// The index of a target item in the analysed list, or -1 when it is none of
// its items.
static int64_t index_of(const CodeFlow *flow, const CodeItem *target)
{
    // A target from another list may carry a pos that happens to be in range, so the entry at that
    // index must also hold this very item. The range tests come first because they guard the array
    // read, also for an empty list whose array is null.
    if (!target || target->pos < 0 || target->pos >= flow->num || flow->stack[target->pos].code != target)
        return -1;
    return target->pos;
}

// Where the n operand of a row is, -1 for none.
static int count_operand(const OpcodeInfo *row)
{
    // A row names at most two operands, so letters '2' then 'n' give 1, the slot of the count in
    // the item's data.
    for (int i = 0; i < 2 && row->params[i]; i++) {
        if (row->params[i] == 'n')
            return i;
    }
    return -1;
}

// The change of the stack height before the pushes: the fixed pops, the
// namespace and name of a run-time multiname, and counted arguments.
static int64_t stack_minus(const OpcodeInfo *row, const CodeItem *c)
{
    // Pops are kept as zero or negative numbers, so everything here is subtracted. With pops of
    // -1, a run-time name and 2 arguments the result is -1 - 1 - 2 = -4; with pairs instead of
    // single values, a count of 3 takes off 6.
    int64_t change = row->pops;
    if (row->flags & OP_RUNTIME_NAME) {
        const Multiname *m = static_cast<const Multiname *>(c->data[0]);
        change -= multiname_late_namespace(m) ? 1 : 0;
        change -= multiname_late_name(m) ? 1 : 0;
    }
    if (row->flags & (OP_STACK_ARGS | OP_STACK_PAIRS)) {
        int at = count_operand(row);
        // A row flagged as taking counted values must have an 'n' operand, otherwise the height
        // could not be worked out.
        jal_check(at >= 0);
        int64_t n = code_operand_int(c, at);
        change -= (row->flags & OP_STACK_PAIRS) ? 2 * n : n;
    }
    return change;
}

static int32_t clamp32(int64_t v)
{
    // Only the upper end is limited: a value above INT32_MAX becomes INT32_MAX, and smaller ones
    // pass unchanged.
    return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
}

static void raise_to(int32_t *depth, int64_t height)
{
    *depth = std::max(*depth, clamp32(height));
}

// Flags the branching item at pos, not the target, and always gives false so that callcode can
// return the result directly.
static bool invalid_target(CodeFlow *flow, int64_t pos, const OpcodeInfo *row, const char *end)
{
    flow->stack[pos].flags |= FLOW_ERROR;
    fprintf(stderr, "Error: Invalid jump target in instruction %s at position %" PRId64 "%s\n", row->name,
            pos, end);
    return false;
}

// A walk still to be made: from an index, or from a target of a branching
// item that is checked only when the walk comes to it (as a nested walk
// would).
struct PendingWalk {
    // Unused when from is 0 or more: the index is then looked up from target once the walk is
    // taken up.
    int64_t pos;
    // The heights after the branching item has done its pops and pushes, which is what its
    // successors start with.
    int64_t stack;
    int64_t scope;
    CodeItem *target; // with from >= 0
    int64_t from;     // the branching item, or -1 for a plain index
    // Needed only to name the instruction in the message about a bad target.
    const OpcodeInfo *row;
};

// Conditional branches and lookupswitch targets are walked before the code
// after them, as a walk that recursed into each would, but with the walks
// still to be made kept here instead of on the machine stack: code read from
// a file may branch a million times in a row.
bool callcode(CodeFlow *flow, int64_t pos, int64_t stack, int64_t scope)
{
    // Used as a stack: the walk pushed last is taken up first, which gives the depth-first order.
    std::vector<PendingWalk> later;
    for (;;) {
        while (pos < flow->num) {
            CodeFlowEntry &e = flow->stack[pos];
            // An item that was reached before ends the walk, so loops terminate and each item is
            // evaluated once. The heights of the first arrival stay in the entry; a later arrival
            // with other heights is reported and flagged but does not make the analysis fail.
            if (e.flags & FLOW_VISITED) {
                if (e.stack != stack || e.scope != scope) {
                    e.flags |= FLOW_ERROR;
                    fprintf(stderr, "Stack mismatch at pos %" PRId64 "\n", pos);
                    fprintf(stderr, "Should be: %" PRId64 ":%" PRId64 ", is: %" PRId64 ":%" PRId64 "\n",
                            stack, scope, e.stack, e.scope);
                }
                break;
            }
            e.flags |= FLOW_VISITED;
            e.stack = stack;
            e.scope = scope;
            CodeItem *c = e.code;
            const OpcodeInfo *row = opcode_get_info(c->opcode);
            if (!row) {
                e.flags |= FLOW_ERROR;
                fprintf(stderr, "Error: unknown opcode %02x at position %" PRId64 "\n", c->opcode, pos);
                return false;
            }
            if (row->pops > 0)
                fprintf(stderr, "Invalid opcode entry %02x %s\n", row->opcode, row->name);

            // The underflow test uses the height before the pushes: with 1 value on the stack, an
            // instruction that pops 2 and pushes 1 is an underflow, although the final height
            // would be 0. The walk goes on after the message.
            int64_t change = stack_minus(row, c);
            if (stack + change < 0) {
                e.flags |= FLOW_ERROR;
                fprintf(stderr, "error: stack underflow at %" PRId64 " (%s)\n", pos, row->name);
            }
            stack += change + row->pushes;
            flow->max_stack = std::max(flow->max_stack, stack);
            scope += row->scope;
            flow->max_scope = std::max(flow->max_scope, scope);

            if (row->flags & OP_SET_DXNS)
                flow->flags |= METHOD_SET_DXNS;
            if (row->flags & OP_NEED_ACTIVATION)
                flow->flags |= METHOD_NEED_ACTIVATION;
            // The new class starts with the scopes open at this point. The depth is only ever
            // raised, so a class created in several places keeps the deepest one.
            if (c->opcode == OPCODE_newclass && c->data[0])
                raise_to(&static_cast<AbcClass *>(c->data[0])->init_scope_depth, scope);
            if (c->opcode == OPCODE_newfunction && c->data[0]) {
                AbcMethod *m = static_cast<AbcMethod *>(c->data[0]);
                // A method without a body has no depth to record.
                if (m->body)
                    raise_to(&m->body->writing_init_scope_depth, scope);
            }
            if (row->flags & OP_REGISTER) {
                bool any = false;
                for (int i = 0; i < 2 && row->params[i]; i++) {
                    if (row->params[i] == 'r') {
                        handleregister(flow, code_operand_int(c, i));
                        any = true;
                    }
                }
                // The short forms carry the register in the low two bits of the opcode instead of
                // an operand: getlocal_2 is 0xd2, and 0xd2 & 3 is 2.
                if (!any)
                    handleregister(flow, c->opcode & 3);
            }

            // Nothing follows a return or throw on this path, so control passes to the walks still
            // waiting in later.
            if (row->flags & (OP_RETURN | OP_THROW))
                break;
            if (row->flags & OP_JUMP) {
                int64_t to = index_of(flow, c->branch);
                if (to < 0)
                    return invalid_target(flow, pos, row, ".");
                // A jump has a single successor, so it continues in place and nothing is put
                // aside.
                pos = to;
                continue;
            }
            // Falling through by index is right only while the array and the list links agree, so
            // the list must not be changed during the walk.
            if (pos + 1 < flow->num)
                jal_check(c->next == flow->stack[pos + 1].code);
            if (row->flags & OP_BRANCH) {
                int64_t to = index_of(flow, c->branch);
                if (to < 0)
                    return invalid_target(flow, pos, row, "");
                // The code after the branch waits while the target is walked. For a branch at 5
                // the index 6 is pushed; an index equal to num is harmless, since the inner loop
                // then ends at once.
                later.push_back({pos + 1, stack, scope, nullptr, -1, nullptr});
                pos = to;
                continue;
            }
            if (row->flags & OP_LOOKUPSWITCH) {
                const LookupSwitch *table = static_cast<const LookupSwitch *>(c->data[0]);
                if (!table) {
                    e.flags |= FLOW_ERROR;
                    fprintf(stderr, "Error: lookupswitch without a table at position %" PRId64 "\n", pos);
                    return false;
                }
                // Pushed before the cases, so it is taken up after all of them.
                later.push_back({pos + 1, stack, scope, nullptr, -1, nullptr});
                std::vector<CodeItem *> cases;
                for (List *l = table->targets; l; l = l->next)
                    cases.push_back(static_cast<CodeItem *>(l->entry));
                // Pushing in reverse makes case 0 come off first: cases 0, 1, 2 go in as 2, 1, 0.
                // The default is walked before any of them.
                for (auto t = cases.rbegin(); t != cases.rend(); ++t)
                    later.push_back({0, stack, scope, *t, pos, row});
                int64_t to = index_of(flow, table->def);
                if (to < 0)
                    return invalid_target(flow, pos, row, "");
                pos = to;
                continue;
            }
            pos++;
        }

        if (later.empty())
            return true;
        // Copied before the pop, because the pop destroys the vector's element.
        PendingWalk next = later.back();
        later.pop_back();
        pos = next.pos;
        if (next.from >= 0) {
            pos = index_of(flow, next.target);
            if (pos < 0)
                return invalid_target(flow, next.from, next.row, "");
        }
        stack = next.stack;
        scope = next.scope;
    }
}

void stats_free(CodeFlow *flow)
{
    if (!flow)
        return;
    // The array comes from calloc and the record from jal_calloc, so each goes back through its
    // matching function. Null is accepted, which code_dump2 relies on when the analysis failed.
    free(flow->stack);
    jal_free(flow);
}

void codestats_free(CodeStats *stats)
{
    jal_free(stats);
}

CodeFlow *code_get_stats(CodeItem *code, List *exceptions)
{
    // Any item of the list may be passed in, since the count and the numbering start from its
    // first item.
    code = code_start(code);
    int64_t num = 0;
    for (CodeItem *c = code; c; c = c->next)
        num++;
    CodeFlow *flow = static_cast<CodeFlow *>(jal_calloc(sizeof(CodeFlow)));
    flow->num = num;
    // An empty list keeps a null array; callcode then succeeds without reading it and all figures
    // stay 0.
    if (num) {
        flow->stack = static_cast<CodeFlowEntry *>(calloc(static_cast<size_t>(num), sizeof(CodeFlowEntry)));
        if (!flow->stack)
            jal_out_of_memory(num * static_cast<int64_t>(sizeof(CodeFlowEntry)));
    }
    int64_t i = 0;
    for (CodeItem *c = code; c; c = c->next, i++) {
        // The numbering must be complete before callcode runs, because index_of relies on it for
        // forward branches too.
        c->pos = clamp32(i);
        flow->stack[i].code = c;
    }
    if (!callcode(flow, 0, 0, 0)) {
        stats_free(flow);
        return nullptr;
    }
    // A handler starts with just the caught value on the stack and no scopes. Targets outside the
    // list are skipped, and the result of the walk is ignored, so a bad branch reached only from a
    // handler leaves its messages and flags but still yields a CodeFlow.
    for (AbcException *e : list_items<AbcException>(exceptions)) {
        int64_t at = index_of(flow, e->target);
        if (at >= 0)
            callcode(flow, at, 1, 0);
    }
    return flow;
}

CodeStats *code_get_statistics(CodeItem *code, List *exceptions)
{
    CodeFlow *flow = code_get_stats(code, exceptions);
    if (!flow)
        return nullptr;
    // The figures are copied out so that the per-item array can be released here; the caller frees
    // the small record with codestats_free.
    CodeStats *stats = static_cast<CodeStats *>(jal_calloc(sizeof(CodeStats)));
    stats->max_stack = flow->max_stack;
    stats->local_count = flow->local_count;
    stats->max_scope_depth = flow->max_scope;
    stats->flags = flow->flags;
    stats_free(flow);
    return stats;
}

// ---- the bytecode writer ----

// Where a target is, the end of the code for none.
static int offset_of(const CodeItem *target, int code_length)
{
    // While code_write is measuring, the offsets of later items are not set yet. That does no
    // harm, because distances are written as S24 and take three bytes whatever their value.
    return target ? target->pos : code_length;
}

static int write_u30(Tag *tag, int64_t v)
{
    return swf_SetU30(tag, static_cast<U32>(v));
}

static int write_switch(Tag *tag, const CodeItem *c, const LookupSwitch *table, int code_length)
{
    jal_check(table);
    // Switch distances count from the opcode byte itself, unlike those of ordinary branches: a
    // switch at 10 with its default at 30 writes 20.
    int size = swf_SetS24(tag, offset_of(table->def, code_length) - c->pos);
    int cases = list_length_(table->targets);
    // The count is stored less one, so the format cannot express zero cases. An empty table is
    // written as one case that goes to the default.
    if (!cases)
        return size + write_u30(tag, 0) + swf_SetS24(tag, offset_of(table->def, code_length) - c->pos);
    size += write_u30(tag, cases - 1);
    for (CodeItem *t : list_items<CodeItem>(table->targets))
        size += swf_SetS24(tag, offset_of(t, code_length) - c->pos);
    return size;
}

static int write_operand(Tag *tag, CodeItem *c, char letter, void *word, ConstantPool *pool, int code_length)
{
    // Small operands are stored in the pointer-sized word itself, while other letters use the same
    // word as a pointer to a record.
    intptr_t value = reinterpret_cast<intptr_t>(word);
    switch (letter) {
    case '2':
        return write_u30(tag, pool_register_multiname(pool, static_cast<const Multiname *>(word)));
    case 'n':
    case 'r':
    case 'u':
        return write_u30(tag, value);
    case 'b':
        if (tag)
            swf_SetU8(tag, static_cast<U8>(value));
        return 1;
    case 'I':
        return write_u30(tag, pool_register_int(pool, static_cast<int32_t>(value)));
    case 'U':
        return write_u30(tag, pool_register_uint(pool, static_cast<uint32_t>(value)));
    case 'f':
        jal_check(word);
        return write_u30(tag, pool_register_float(pool, *static_cast<const double *>(word)));
    case 's':
        return write_u30(tag, pool_register_string2(pool, static_cast<const CountedString *>(word)));
    case 'N':
        return write_u30(tag, pool_register_namespace(pool, static_cast<const Namespace *>(word)));
    case 'm':
        jal_check(word);
        // The index is taken as it stands, so methods and classes need their final numbers before
        // the code is measured.
        return write_u30(tag, static_cast<const AbcMethod *>(word)->index);
    case 'i': // a method body is called through its method
        jal_check(word && static_cast<const AbcMethodBody *>(word)->method);
        return write_u30(tag, static_cast<const AbcMethodBody *>(word)->method->index);
    case 'c':
        jal_check(word);
        return write_u30(tag, static_cast<const AbcClass *>(word)->index);
    case 'j':
        // A branch distance counts from the end of the instruction, which is one opcode byte and
        // three distance bytes. From 10 to 20 it is 20 - 10 - 4 = 6.
        return swf_SetS24(tag, offset_of(c->branch, code_length) - c->pos - 4);
    case 'S':
        return write_switch(tag, c, static_cast<const LookupSwitch *>(word), code_length);
    // One letter covers the whole debug instruction: a type byte of 1, the name, the register byte
    // taken from the second operand, and a closing U30 of 0. The two single bytes are added to the
    // size even when there is no tag.
    case 'D': {
        if (tag)
            swf_SetU8(tag, 1);
        int size = 1 + write_u30(tag, pool_register_string(pool, static_cast<const char *>(word)));
        if (tag)
            swf_SetU8(tag, static_cast<U8>(code_operand_int(c, 1)));
        return size + 1 + write_u30(tag, 0);
    }
    default:
        printf("Can't parse opcode param type \"%c\"\n", letter);
        return 0;
    }
}

int opcode_write(Tag *tag, CodeItem *c, ConstantPool *pool, AbcFile *, int code_length)
{
    const OpcodeInfo *row = opcode_get_info(c->opcode);
    jal_check(row);
    if (tag)
        swf_SetU8(tag, c->opcode);
    if (row->flags & OP_INTERNAL) {
        if (c->opcode == OPCODE___continue__ || c->opcode == OPCODE___break__)
            fprintf(stderr, "Unresolved %s\n", row->name);
        else
            fprintf(stderr, "Error: writing undefined internal opcode %s\n", row->name);
    }
    // The opcode byte counts as 1, also when only measuring.
    int size = 1;
    for (int pos = 0; row->params[pos]; pos++) {
        // An item has two operand slots, so a longer parameter string in the table would read past
        // them.
        jal_check(pos < 2);
        size += write_operand(tag, c, row->params[pos], c->data[pos], pool, code_length);
    }
    return size;
}

int code_write(Tag *tag, CodeItem *code, ConstantPool *pool, AbcFile *file)
{
    code = code_start(code);
    if (!code) {
        // Empty code still needs its length field; the 0 returned does not count that field.
        swf_SetU30(tag, 0);
        return 0;
    }
    // This pass sets every offset and registers every pool operand. Both must be done before
    // writing, since forward branches need the offsets of later items and the length goes in front
    // of the code.
    int length = 0;
    for (CodeItem *c = code; c; c = c->next) {
        c->pos = length;
        length += opcode_write(nullptr, c, pool, file, 0);
    }
    swf_SetU30(tag, static_cast<U32>(length));
    U32 start = tag->len;
    for (CodeItem *c = code; c; c = c->next)
        opcode_write(tag, c, pool, file, length);
    // Holds only if both passes measure alike, so registering an operand again must give an index
    // of the same encoded size. A difference would leave the length field and the branch distances
    // wrong.
    jal_check(tag->len - start == static_cast<U32>(length));
    return length;
}
