/*
 * Prints instruction lists, code figures and switch tables as readable text. code_dump2 first runs
 * the flow analysis, which also numbers the items, then goes through the list and the entry array
 * in step, printing for each item its state, heights and operands, with the exception ranges
 * around them. operand_text turns one operand into text according to its letter, and a letter or
 * opcode it cannot handle ends the listing with result 0. Because of the analysis, a dump replaces
 * the pos of every item and can raise the init scope depths of classes and functions the code
 * creates.
 */
#include "as3/abc/listing.h"

#include <cinttypes>
#include <cstdlib>
#include <string>

#include "base/mem.h"
#include "base/strings.h"

// A heap text of the names module, taken into a std::string.
static std::string taken(char *text)
{
    // Takes ownership of text: it is copied and then freed, so the caller must not use it again.
    // Null becomes the word NULL.
    std::string s = text ? text : "NULL";
    free(text);
    return s;
}

static std::string target_index(const CodeItem *target)
{
    // The number is the target's pos, which matches the printed line numbers once code_get_stats
    // has numbered the list.
    return target ? std::to_string(target->pos) : "00000000";
}

static std::string hex8(int32_t v)
{
    char buf[16];
    // The cast shows negative values as their 32-bit pattern: -1 gives ffffffff.
    snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(v));
    return buf;
}

// The text of one operand; false for a letter that is no operand letter.
static bool operand_text(const CodeItem *c, char letter, void *word, std::string &out)
{
    intptr_t value = reinterpret_cast<intptr_t>(word);
    char buf[64];
    switch (letter) {
    case '2':
        out = taken(multiname_tostring(static_cast<const Multiname *>(word)));
        return true;
    case 'D':
        // The register is in the second operand slot, so this one letter prints both slots of the
        // item.
        snprintf(buf, sizeof buf, "[register %02x=", static_cast<unsigned>(code_operand_int(c, 1)));
        out = buf + std::string(word ? static_cast<const char *>(word) : "NULL") + "]";
        return true;
    case 'I':
    case 'U':
    case 'u':
        out = std::to_string(static_cast<int>(value));
        return true;
    case 'N':
        out = taken(namespace_tostring(static_cast<const Namespace *>(word)));
        return true;
    case 'S': {
        const LookupSwitch *table = static_cast<const LookupSwitch *>(word);
        if (!table) {
            out = "NULL";
            return true;
        }
        // A table whose default is item 9 and whose cases are items 4 and 7 gives
        // [default->9,->4,->7].
        out = "[default->" + target_index(table->def);
        for (CodeItem *t : list_items<CodeItem>(table->targets))
            out += ",->" + target_index(t);
        out += "]";
        return true;
    }
    case 'b':
        // The byte is shown as signed, so 255 prints as -1.
        out = std::to_string(static_cast<int8_t>(value));
        return true;
    case 'c': {
        const AbcClass *cls = static_cast<const AbcClass *>(word);
        out = "[classinfo " + hex8(cls ? cls->index : 0) + " " +
              (cls ? taken(multiname_tostring(cls->classname)) : "NULL") + "]";
        return true;
    }
    case 'f':
        if (word) {
            snprintf(buf, sizeof buf, "%f", *static_cast<const double *>(word));
            out = buf;
        } else {
            out = "NULL";
        }
        return true;
    case 'i':
        out = "[methodbody]";
        return true;
    case 'j':
        // The target is in the branch link of the item, not in its operand word. Without a target
        // the text is whatever the C library prints for a null pointer.
        if (c->branch) {
            out = "->" + std::to_string(c->branch->pos);
        } else {
            snprintf(buf, sizeof buf, "%p", static_cast<void *>(nullptr));
            out = buf;
        }
        return true;
    case 'm': {
        const AbcMethod *m = static_cast<const AbcMethod *>(word);
        out = "[method " + hex8(m ? m->index : 0) + " " + (m && m->name ? m->name : "NULL") + "]";
        return true;
    }
    case 'n':
        out = std::to_string(static_cast<int>(value)) + " params";
        return true;
    case 'r':
        out = "r" + std::to_string(static_cast<int>(value));
        return true;
    case 's': {
        const CountedString *s = static_cast<const CountedString *>(word);
        out = "\"" + (s ? taken(string_escape(s)) : std::string("NULL")) + "\"";
        return true;
    }
    default:
        return false;
    }
}

int code_dump2(CodeItem *code, List *exceptions, AbcFile *, const char *prefix, FILE *fo)
{
    if (!prefix)
        prefix = "NULL";
    // Null when the walk from the first item fails; the list is still printed then, without
    // heights. The numbering is done before that walk, so pos is usable in both cases.
    CodeFlow *flow = code_get_stats(code, exceptions);
    int result = 1;
    int64_t i = 0;
    for (CodeItem *c = code_start(code); c; c = c->next, i++) {
        for (AbcException *e : list_items<AbcException>(exceptions)) {
            // The range opens before its first item and closes after the item in to, so that item
            // is shown inside the block.
            if (e->from == c)
                fprintf(fo, "%s   TRY {\n", prefix);
            if (e->target == c)
                fprintf(fo, "%s   CATCH(%s %s)\n", prefix, taken(multiname_tostring(e->exc_type)).c_str(),
                        taken(multiname_tostring(e->var_name)).c_str());
        }
        const OpcodeInfo *row = opcode_get_info(c->opcode);
        if (!row) {
            fprintf(stderr, "Can't parse opcode %02x.\n", c->opcode);
            result = 0;
            break;
        }
        if (flow) {
            const CodeFlowEntry &e = flow->stack[i];
            // An error outranks a visit: E is a flagged item, + one that was reached, and | one
            // that no walk reached, whose heights are just the initial zeros.
            char mark = (e.flags & FLOW_ERROR) ? 'E' : (e.flags & FLOW_VISITED) ? '+' : '|';
            fprintf(fo, "%s%05" PRId64 ") %c %" PRId64 ":%" PRId64 " %s ", prefix, i, mark, e.stack, e.scope,
                    row->name);
        } else {
            fprintf(fo, "%s%05d) ? ?:? %s ", prefix, c->pos, row->name);
        }
        for (int p = 0; p < 2 && row->params[p]; p++) {
            std::string text;
            if (!operand_text(c, row->params[p], c->data[p], text)) {
                fprintf(stderr, "Can't parse opcode param type \"%c\"\n", row->params[p]);
                result = 0;
                // Leaves only the operand loop; the test of result after it ends the listing.
                break;
            }
            fprintf(fo, "%s%s", p ? ", " : "", text.c_str());
        }
        if (!result)
            break;
        fprintf(fo, "\n");
        for (AbcException *e : list_items<AbcException>(exceptions)) {
            if (e->to == c)
                fprintf(fo, "%s   } // END TRY (HANDLER: %s)\n", prefix, target_index(e->target).c_str());
        }
    }
    // Reached on the failure paths too, since those break out of the loop instead of returning.
    stats_free(flow);
    return result;
}

int code_dump(CodeItem *code)
{
    for (CodeItem *cc = code_start(code); cc; cc = cc->next)
        jal_check(!cc->next || cc->next->prev == cc);
    return code_dump2(code, nullptr, nullptr, "", stdout);
}

void codestats_print(const CodeStats *stats)
{
    // Reads stats without a test, so a null result of code_get_statistics has to be caught by the
    // caller.
    printf("max_stack: %" PRId64 "\n", stats->max_stack);
    printf("local_count: %" PRId64 "\n", stats->local_count);
    printf("scope_depth: %" PRId64 "\n", stats->max_scope_depth);
}

void lookupswitch_print(const LookupSwitch *table)
{
    if (!table) {
        printf("NULL\n");
        return;
    }
    // Prints addresses instead of positions, so it does not depend on the items having been
    // numbered.
    printf("default: %p\n", static_cast<void *>(table->def));
    for (CodeItem *t : list_items<CodeItem>(table->targets))
        printf("target: %p\n", static_cast<void *>(t));
}
