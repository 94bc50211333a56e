/*
 * Turns the ABC block in a tag into an AbcFile. swf_ReadABC reads the sections in file order, from
 * the constant pool to the method bodies, then goes back to the classes and scripts for a second
 * pass that stores their names and traits. The section readers share one AbcReader, whose failure
 * flag makes later reads return 0 and ends the loops. Pool indices are resolved while reading,
 * since the pool is destroyed at the end. pool_read, traits_parse, traits_skip and code_parse run
 * the same readers on a single part.
 */
#include "as3/abc/abcread.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/mem.h"
#include "swf/tags.h"

namespace
{

// Reading at the tag's read position, never past end: the end of the tag,
// or of the code being parsed. The first short read or malformed part
// prints its message and fails the read; every later read gives 0.
struct AbcReader {
    Tag *tag;
    U32 end;
    ConstantPool *pool = nullptr;
    AbcFile *file = nullptr;
    bool failed = false;
    // Whether code is being parsed, and its current instruction, for the
    // message of an instruction that runs past its code.
    bool in_code = false;
    U32 insn_at = 0;
    const char *insn = nullptr;
    // callstatic items whose method has no body yet, with the method index.
    std::vector<std::pair<CodeItem *, U32>> calls;

    AbcReader(Tag *t) : tag(t), end(t->len) {}
    U32 left() const { return tag->pos < end ? end - tag->pos : 0; }
};

bool fail(AbcReader &r, FILE *stream, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Returns false so that a caller can report and leave in one statement. Later failures are usually
// consequences of the first, and their messages are held back.
bool fail(AbcReader &r, FILE *stream, const char *format, ...)
{
    if (!r.failed) {
        va_list args;
        va_start(args, format);
        std::vfprintf(stream, format, args);
        va_end(args);
        r.failed = true;
    }
    return false;
}

// A failure whose message is out already.
bool refuse(AbcReader &r)
{
    r.failed = true;
    return false;
}

// The two messages count from different places: the first gives the instruction's offset in its
// code, the second the offset in the tag. insn is not null here, because the opcode byte itself is
// known to be there and parse_code sets the name before it reads an operand.
bool short_read(AbcReader &r)
{
    if (r.in_code)
        return fail(r, stderr, "ERROR: instruction %s at %u runs past the end of its code\n", r.insn,
                    r.insn_at);
    return fail(r, stderr, "ERROR: ABC block ends in the middle of a value at offset %u\n", r.tag->pos);
}

bool have(AbcReader &r, U32 n)
{
    // After a failure the answer is false without looking at the tag, which is how the getters
    // below come to return 0 from then on.
    if (r.failed)
        return false;
    return n <= r.left() || short_read(r);
}

U8 get_u8(AbcReader &r)
{
    return have(r, 1) ? swf_GetU8(r.tag) : 0;
}

int get_s24(AbcReader &r)
{
    return have(r, 3) ? swf_GetS24(r.tag) : 0;
}

U32 get_u32(AbcReader &r)
{
    return have(r, 4) ? swf_GetU32(r.tag) : 0;
}

double get_d64(AbcReader &r)
{
    return have(r, 8) ? swf_GetD64(r.tag) : 0;
}

// Whether the variable-length value at the read position (up to five
// bytes) ends before the end.
bool have_varint(AbcReader &r)
{
    if (r.failed)
        return false;
    // Looks ahead without moving the position. A byte with the high bit set is followed by
    // another: for 0x85 0x01 the scan needs two bytes and stops at the second. A fifth byte ends
    // the value whatever its high bit says.
    for (U32 k = 0; k < 5; k++) {
        if (k >= r.left())
            return short_read(r);
        if (!(r.tag->data[r.tag->pos + k] & 0x80))
            break;
    }
    return true;
}

U32 get_u30(AbcReader &r)
{
    return have_varint(r) ? swf_GetU30(r.tag) : 0;
}

S32 get_s32(AbcReader &r)
{
    return have_varint(r) ? swf_GetABCS32(r.tag) : 0;
}

U32 get_abcu32(AbcReader &r)
{
    return have_varint(r) ? swf_GetABCU32(r.tag) : 0;
}

// A count of things that take at least a byte each.
U32 get_count(AbcReader &r, const char *what)
{
    // Bounding the count by the bytes left keeps a damaged count from driving a long loop: 1000
    // entries with 20 bytes left fail here, and the caller gets 0 and loops over nothing.
    U32 n = get_u30(r);
    if (n > r.left()) {
        fail(r, stderr, "ERROR: %u %s entries in the %u bytes left of the ABC block\n", n, what, r.left());
        return 0;
    }
    return n;
}

// A count of pool entries: the entries after entry 0.
U32 get_table_count(AbcReader &r, const char *what)
{
    // The stored number is one more than the number of entries that follow, and 0 is taken like 1:
    // a stored 5 means the 4 entries 1 to 4, a stored 0 or 1 means none.
    U32 n = get_u30(r);
    U32 entries = n ? n - 1 : 0;
    if (entries > r.left()) {
        fail(r, stderr, "ERROR: %u %s entries in the %u bytes left of the ABC block\n", entries, what,
             r.left());
        return 0;
    }
    return entries;
}

template <class T> T *element(NamedArray *array, U32 i)
{
    return static_cast<T *>(array_getvalue(array, static_cast<int>(i)));
}

char *dup_text(const char *text)
{
    return text ? strdup_n(text, static_cast<int>(std::strlen(text))) : nullptr;
}

// ---- the constant pool ----

// A member of a namespace set or the namespace of a multiname; null (after
// the message) for an index without entry.
Namespace *pool_namespace(AbcReader &r, U32 index)
{
    // Unlike method_at, this leaves the read going: a namespace set puts zeronamespace in the gap,
    // and a multiname keeps a null namespace.
    if (index >= static_cast<U32>(r.pool->x_namespaces->num)) {
        fprintf(stderr, "Error: Illegal reference to namespace #%u in constant pool.\n", index);
        return nullptr;
    }
    return namespace_clone(pool_lookup_namespace(r.pool, static_cast<int>(index)));
}

char *pool_text(ConstantPool *pool, U32 index)
{
    return index ? dup_text(pool_lookup_string(pool, static_cast<int>(index))) : nullptr;
}

void read_namespace_set(AbcReader &r)
{
    NamespaceSet *set = namespace_set_new();
    U32 n = get_count(r, "namespace set member");
    for (U32 i = 0; i < n && !r.failed; i++) {
        U32 index = get_u30(r);
        Namespace *ns;
        if (index == 0) {
            fprintf(stderr, "Zero entry in namespace set\n");
            ns = namespace_clone(&zeronamespace);
        } else {
            ns = pool_namespace(r, index);
            if (!ns)
                ns = namespace_clone(&zeronamespace);
        }
        namespace_set_add(set, ns);
    }
    if (!r.failed)
        array_append(r.pool->x_namespace_sets, set, nullptr);
    namespace_set_destroy(set);
}

void read_multiname(AbcReader &r)
{
    // Zeroed, so that fields a kind does not fill stay null for later uses and for
    // multiname_destroy on a half-read name.
    Multiname *m = static_cast<Multiname *>(jal_calloc(sizeof(Multiname)));
    m->type = get_u8(r);
    auto name = [&r, m] { m->name = pool_text(r.pool, get_u30(r)); };
    auto set = [&r, m] {
        m->namespace_set =
            namespace_set_clone(pool_lookup_namespace_set(r.pool, static_cast<int>(get_u30(r))));
    };
    // The order of the fields differs by kind: a QNAME has the namespace before the name, a
    // MULTINAME the name before the namespace set.
    switch (m->type) {
    case QNAME:
    case QNAMEA:
        m->ns = pool_namespace(r, get_u30(r));
        name();
        break;
    case RTQNAME:
    case RTQNAMEA:
        name();
        break;
    case RTQNAMEL:
    case RTQNAMELA:
        break;
    case MULTINAME:
    case MULTINAMEA:
        name();
        set();
        break;
    case MULTINAMEL:
    case MULTINAMELA:
        set();
        break;
    case TYPENAME: {
        // A generic type applied to its parameters stands for the generic
        // type itself: Vector.<int> reads as Vector.
        U32 base = get_u30(r);
        U32 params = get_count(r, "type parameter");
        for (U32 i = 0; i < params; i++)
            get_u30(r);
        if (r.failed)
            break;
        // The generic type must be an entry read earlier: while entry 7 is being read, num is 7
        // and the bases 1 to 6 are accepted.
        if (base == 0 || base >= static_cast<U32>(r.pool->x_multinames->num)) {
            fail(r, stderr, "Error: Illegal reference to multiname #%u in constant pool.\n", base);
            break;
        }
        multiname_destroy(m);
        m = multiname_clone(pool_lookup_multiname(r.pool, static_cast<int>(base)));
        break;
    }
    default:
        if (!r.failed)
            fail(r, stdout, "can't parse type %d multinames yet\n", m->type);
        break;
    }
    if (!r.failed)
        array_append(r.pool->x_multinames, m, nullptr);
    multiname_destroy(m);
}

// The tables come in a fixed order in which the later ones lean on the earlier: namespaces look up
// strings, sets look up namespaces, and multinames look up all three. Each loop stops at the first
// failure.
void read_pool(AbcReader &r)
{
    ConstantPool *pool = r.pool;
    for (U32 i = 0, n = get_table_count(r, "int"); i < n && !r.failed; i++) {
        int32_t v = get_s32(r);
        array_append(pool->x_ints, &v, nullptr);
    }
    for (U32 i = 0, n = get_table_count(r, "uint"); i < n && !r.failed; i++) {
        uint32_t v = get_abcu32(r);
        array_append(pool->x_uints, &v, nullptr);
    }
    for (U32 i = 0, n = get_table_count(r, "double"); i < n && !r.failed; i++) {
        double d = get_d64(r);
        array_append(pool->x_floats, &d, nullptr);
    }
    for (U32 i = 0, n = get_table_count(r, "string"); i < n && !r.failed; i++) {
        U32 length = get_u30(r);
        // Checked before a pointer into the tag's data is formed, since s below covers length
        // bytes in place.
        if (length > r.left()) {
            fail(r, stderr, "ERROR: string of %u bytes in the %u bytes left of the ABC block\n", length,
                 r.left());
            break;
        }
        CountedString s = {reinterpret_cast<const char *>(r.tag->data + r.tag->pos),
                           static_cast<int>(length)};
        array_append(pool->x_strings, &s, nullptr);
        swf_GetBlock(r.tag, nullptr, static_cast<int>(length));
    }
    for (U32 i = 0, n = get_table_count(r, "namespace"); i < n && !r.failed; i++) {
        Namespace ns;
        ns.access = get_u8(r);
        U32 name = get_u30(r);
        ns.name = const_cast<char *>(name ? pool_lookup_string(pool, static_cast<int>(name)) : nullptr);
        if (!r.failed)
            array_append(pool->x_namespaces, &ns, nullptr);
    }
    for (U32 i = 0, n = get_table_count(r, "namespace set"); i < n && !r.failed; i++)
        read_namespace_set(r);
    for (U32 i = 0, n = get_table_count(r, "multiname"); i < n && !r.failed; i++)
        read_multiname(r);
}

// Index 0 gives null, which a type reads as any and a superclass or variable name as none. The
// clone belongs to whoever stores it.
Multiname *pool_name(AbcReader &r, U32 index)
{
    return index ? multiname_clone(pool_lookup_multiname(r.pool, static_cast<int>(index))) : nullptr;
}

// ---- methods, classes and bodies named by index ----

AbcMethod *method_at(AbcReader &r, U32 index)
{
    if (index >= static_cast<U32>(r.file->methods->num)) {
        fail(r, stdout, "Invalid method number: %u\n", index);
        return nullptr;
    }
    return element<AbcMethod>(r.file->methods, index);
}

AbcClass *class_at(AbcReader &r, U32 index)
{
    if (index >= static_cast<U32>(r.file->classes->num)) {
        fail(r, stdout, "Invalid class number: %u\n", index);
        return nullptr;
    }
    return element<AbcClass>(r.file->classes, index);
}

// The bodies of the methods that callstatic items name, once every body has
// been read.
bool resolve_calls(AbcReader &r)
{
    // Each index passed method_at when read_operand noted it, so no range check is needed. Waiting
    // this long lets a body call a method whose own body comes later in the block.
    for (auto [item, index] : r.calls) {
        AbcMethod *m = element<AbcMethod>(r.file->methods, index);
        if (!m->body)
            return fail(r, stderr, "Error: callstatic of method %u, which has no body\n", index);
        item->data[0] = m->body;
    }
    r.calls.clear();
    return true;
}

// ---- traits ----

// One layout for both passes. With a list, the traits are appended to it as
// they are read (so that whoever owns the list frees a part read before a
// failure); without one they are read over.
void read_traits(AbcReader &r, List **traits)
{
    U32 n = get_count(r, "trait");
    for (U32 i = 0; i < n && !r.failed; i++) {
        U32 name = get_u30(r);
        U8 kind_byte = get_u8(r);
        // 0x21 splits into kind 1, a method, and attribute 0x20, override.
        uint8_t kind = kind_byte & 0x0f;
        uint8_t attributes = kind_byte & 0xf0;
        U32 slot_id = 0, index = 0, type = 0, value = 0;
        U8 value_kind = 0;
        switch (kind) {
        case TRAIT_METHOD:
        case TRAIT_GETTER:
        case TRAIT_SETTER:
        case TRAIT_FUNCTION:
        case TRAIT_CLASS:
            slot_id = get_u30(r);
            index = get_u30(r);
            break;
        case TRAIT_SLOT:
        case TRAIT_CONST:
            slot_id = get_u30(r);
            type = get_u30(r);
            value = get_u30(r);
            // The kind byte is there only when the value index is not 0; reading it regardless
            // would shift what follows by a byte.
            if (value)
                value_kind = get_u8(r);
            break;
        default:
            if (!r.failed)
                fail(r, stderr, "Can't parse trait type %d\n", kind);
            break;
        }
        if (attributes & TRAIT_ATTR_METADATA) {
            for (U32 k = 0, count = get_count(r, "trait metadata"); k < count; k++)
                get_u30(r);
        }
        // Without a list nothing is looked up, so a pass over the traits works before the methods
        // and classes they name exist.
        if (r.failed || !traits)
            continue;

        Trait *t = trait_new(kind_byte, pool_name(r, name), static_cast<int>(slot_id), 0, nullptr);
        // In the list before its index is resolved, so that a trait whose class or method number
        // is bad is still freed with the list.
        list_append_(traits, t);
        if (kind == TRAIT_CLASS) {
            t->cls = class_at(r, index);
        } else if (kind == TRAIT_SLOT || kind == TRAIT_CONST) {
            t->type_name = pool_name(r, type);
            if (value)
                t->value = constant_fromindex(r.pool, static_cast<int>(value), value_kind);
        } else {
            t->method = method_at(r, index);
            if (t->method)
                t->method->trait = t;
        }
    }
}

// ---- code ----

bool resolve_position(CodeItem **table, const CodeItem *c, int64_t offset, int32_t length, CodeItem **out)
{
    // A relative offset counts from c, an absolute one (c null) from 0. Sixty-four bits keep the
    // sum from overflowing. Three results are possible: a position equal to length is the end of
    // the code and gives null with true, the start of an item gives that item, and anything else,
    // such as the middle of an instruction, warns and gives false.
    int64_t position = (c ? c->pos : 0) + offset;
    *out = nullptr;
    if (position == length)
        return true;
    if (position >= 0 && position < length && table[position]) {
        *out = table[position];
        return true;
    }
    if (c) {
        const OpcodeInfo *row = opcode_get_info(c->opcode);
        fprintf(stderr, "Warning: Invalid jump instruction \"%s\" from %d to %lld (%d)\n",
                row ? row->name : "?", c->pos, static_cast<long long>(position), length);
    } else {
        fprintf(stderr, "Warning: Invalid jump to %lld (%d)\n", static_cast<long long>(position), length);
    }
    return false;
}

// Offsets read from branching items, resolved once every item is there.
struct PendingBranch {
    CodeItem *item;
    std::vector<int> offsets; // a jump: one; a lookupswitch: default, then the cases
};

bool read_operand(AbcReader &r, CodeItem *c, int i, char letter, std::vector<PendingBranch> &branches)
{
    auto word = [c, i](intptr_t v) { c->data[i] = reinterpret_cast<void *>(v); };
    switch (letter) {
    case '2':
        c->data[i] = pool_name(r, get_u30(r));
        break;
    // One letter, four fields: the type, the name, the register and a number that is dropped. It
    // fills both data slots, so it leaves no room for a second operand.
    case 'D': {
        U8 type = get_u8(r);
        if (type != 1 && !r.failed)
            fprintf(stderr, "Unknown debug type: %02x\n", type);
        U32 name = get_u30(r);
        U8 reg = get_u8(r);
        get_u30(r);
        c->data[0] = pool_text(r.pool, name);
        c->data[1] = reinterpret_cast<void *>(static_cast<intptr_t>(reg));
        break;
    }
    case 'I':
        word(pool_lookup_int(r.pool, static_cast<int>(get_u30(r))));
        break;
    case 'U':
        word(static_cast<intptr_t>(pool_lookup_uint(r.pool, static_cast<int>(get_u30(r)))));
        break;
    case 'f': {
        // A double gets its own allocation, since a data slot is only sure to hold a pointer.
        double *d = static_cast<double *>(jal_alloc(sizeof(double)));
        *d = pool_lookup_float(r.pool, static_cast<int>(get_u30(r)));
        c->data[i] = d;
        break;
    }
    case 's': {
        CountedString s = pool_lookup_string2(r.pool, static_cast<int>(get_u30(r)));
        c->data[i] = string_new3(s.str, s.len);
        break;
    }
    case 'N':
        c->data[i] = namespace_clone(pool_lookup_namespace(r.pool, static_cast<int>(get_u30(r))));
        break;
    case 'b':
        word(get_u8(r));
        break;
    case 'n':
    case 'r':
    case 'u':
        word(static_cast<intptr_t>(get_u30(r)));
        break;
    case 'c': {
        U32 index = get_u30(r);
        // A failed read gives 0, which would pass for a valid index, hence the test before the
        // lookup.
        if (!r.failed)
            c->data[i] = class_at(r, index);
        break;
    }
    case 'm': {
        U32 index = get_u30(r);
        if (!r.failed)
            c->data[i] = method_at(r, index);
        break;
    }
    case 'i': { // callstatic names a method; the item holds its body
        U32 index = get_u30(r);
        AbcMethod *m = r.failed ? nullptr : method_at(r, index);
        // A body already read goes straight into the item. Otherwise the call is noted, and
        // resolve_calls fills the slot later.
        if (m && m->body)
            c->data[i] = m->body;
        else if (m)
            r.calls.emplace_back(c, index);
        break;
    }
    case 'j':
        branches.push_back({c, {get_s24(r)}});
        break;
    case 'S': {
        PendingBranch b{c, {get_s24(r)}};
        // The stored count is one less than the number of cases: a stored 2 means 3 cases, and 9
        // bytes must be left. The sum and the product are done in 64 bits so that a large count
        // cannot wrap.
        uint64_t cases = uint64_t{get_u30(r)} + 1;
        if (cases * 3 > r.left())
            return fail(r, stderr, "ERROR: %llu lookupswitch cases in the %u bytes left of the code\n",
                        static_cast<unsigned long long>(cases), r.left());
        for (uint64_t k = 0; k < cases; k++)
            b.offsets.push_back(get_s24(r));
        branches.push_back(std::move(b));
        break;
    }
    default: {
        const OpcodeInfo *row = opcode_get_info(c->opcode);
        return fail(r, stdout, "Can't parse opcode param type \"%c\" (for op %02x %s).\n", letter, c->opcode,
                    row->name);
    }
    }
    return !r.failed;
}

bool resolve_branches(AbcReader &r, CodeItem **table, int32_t length, std::vector<PendingBranch> &branches)
{
    for (PendingBranch &b : branches) {
        CodeItem *c = b.item;
        if (c->opcode != OPCODE_lookupswitch) {
            // Jump offsets count from the end of the instruction, whose opcode and 24-bit offset
            // take 4 bytes: a jump at 10 with offset 6 goes to 10 + 4 + 6 = 20. The offsets of a
            // lookupswitch count from its own opcode and get no such addition.
            if (!resolve_position(table, c, int64_t{b.offsets[0]} + 4, length, &c->branch))
                return refuse(r);
            continue;
        }
        LookupSwitch *s = static_cast<LookupSwitch *>(jal_calloc(sizeof(LookupSwitch)));
        // Hung on the item before the targets are resolved, so that after a refusal it is still
        // reached from the code.
        c->data[0] = s;
        for (size_t k = 0; k < b.offsets.size(); k++) {
            CodeItem *target;
            if (!resolve_position(table, c, b.offsets[k], length, &target))
                return refuse(r);
            if (k == 0)
                s->def = target;
            else
                list_append_(&s->targets, target);
        }
    }
    return true;
}

// The code of length bytes at the read position (the caller has checked
// that they are there); its first item, with the lookup of its items.
CodeItem *parse_code(AbcReader &r, U32 length, CodeLookup **lookup)
{
    *lookup = nullptr;
    U32 outer_end = r.end;
    U32 start = r.tag->pos;
    // For the time of the parse the limit is the end of the code, so an operand cannot read on
    // into the exception table. The old limit is put back below, on failure too.
    r.end = start + length;
    r.in_code = true;
    CodeItem **table = nullptr;
    if (length) {
        // One entry for each byte of the code, indexed by offset. Entries stay null where no item
        // starts, which is how resolve_position tells a jump into the middle of an instruction.
        // Length 0 needs no table.
        table = static_cast<CodeItem **>(std::calloc(length, sizeof(CodeItem *)));
        if (!table)
            jal_out_of_memory(static_cast<long long>(length) * static_cast<long long>(sizeof(CodeItem *)));
    }
    std::vector<PendingBranch> branches;
    CodeItem *first = nullptr;
    CodeItem *last = nullptr;
    while (!r.failed && r.tag->pos < r.end) {
        U32 at = r.tag->pos - start;
        U8 op = get_u8(r);
        const OpcodeInfo *row = opcode_get_info(op);
        // The compiler's own pseudo-instructions are never part of a file.
        if (!row || (row->flags & OP_INTERNAL)) {
            // An unknown byte is reported and passed over, and the parse goes on with the next
            // byte. Its table entry stays null, so a jump to it is refused.
            fprintf(stderr, "Can't parse opcode %02x\n", op);
            continue;
        }
        last = add_opcode(last, op);
        if (!first)
            first = last;
        last->pos = static_cast<int32_t>(at);
        table[at] = last;
        r.insn = row->name;
        r.insn_at = at;
        for (int i = 0; i < 2 && row->params[i] && !r.failed; i++)
            read_operand(r, last, i, row->params[i], branches);
    }
    r.in_code = false;
    r.end = outer_end;
    if (!r.failed)
        resolve_branches(r, table, static_cast<int32_t>(length), branches);
    // A null lookup tells the caller of the failure, since null code may also be that of length 0.
    // r.calls can still name items freed here, so resolve_calls must not run after a failure.
    if (r.failed) {
        code_free(first);
        std::free(table);
        return nullptr;
    }
    *lookup = static_cast<CodeLookup *>(jal_calloc(sizeof(CodeLookup)));
    (*lookup)->table = table;
    (*lookup)->length = static_cast<int32_t>(length);
    return first;
}

// ---- the sections ----

void read_methods(AbcReader &r)
{
    for (U32 i = 0, n = get_count(r, "method"); i < n && !r.failed; i++) {
        AbcMethod *m = static_cast<AbcMethod *>(jal_calloc(sizeof(AbcMethod)));
        // Registered with the file before its fields are read, so that a failure half way leaves
        // it for abc_file_free.
        abc_method_init(m, r.file, nullptr, 0);
        U32 params = get_count(r, "parameter");
        m->return_type = pool_name(r, get_u30(r));
        for (U32 k = 0; k < params && !r.failed; k++)
            list_append_(&m->parameters, pool_name(r, get_u30(r)));
        U32 name = get_u30(r);
        m->name = name ? pool_text(r.pool, name) : dup_text("");
        m->flags = get_u8(r);
        if (m->flags & METHOD_HAS_OPTIONAL) {
            U32 defaults = get_count(r, "default value");
            if (defaults > params && !r.failed) {
                fail(r, stderr, "ERROR: method %u has %u default values for %u parameters\n", i, defaults,
                     params);
                break;
            }
            for (U32 k = 0; k < defaults && !r.failed; k++) {
                U32 index = get_u30(r);
                U8 kind = get_u8(r);
                if (!r.failed)
                    list_append_(&m->optional_parameters,
                                 constant_fromindex(r.pool, static_cast<int>(index), kind));
            }
        }
        if (m->flags & METHOD_HAS_PARAM_NAMES) {
            for (U32 k = 0; k < params; k++)
                get_u30(r);
        }
    }
}

void read_metadata(AbcReader &r)
{
    for (U32 i = 0, n = get_count(r, "metadata"); i < n && !r.failed; i++) {
        const char *name = pool_lookup_string(r.pool, static_cast<int>(get_u30(r)));
        U32 count = get_count(r, "metadata item");
        if (r.failed)
            break;
        NamedArray *items = array_new1();
        array_append(r.file->metadata, name ? name : "", items);
        for (U32 k = 0; k < count && !r.failed; k++) {
            const char *key = pool_lookup_string(r.pool, static_cast<int>(get_u30(r)));
            const char *value = pool_lookup_string(r.pool, static_cast<int>(get_u30(r)));
            if (!r.failed)
                array_append(items, key ? key : "", dup_text(value ? value : ""));
        }
    }
}

// The first pass over instance_info and class_info: the classes with their
// flags, interfaces and class initialisers; their names, instance
// initialisers and traits wait for the second pass.
void read_classes_first(AbcReader &r)
{
    U32 n = get_count(r, "class");
    for (U32 i = 0; i < n && !r.failed; i++) {
        // The class is made without names here so that class traits and the class operands of code
        // can find it by index; read_classes_second fills it in.
        AbcClass *c = abc_class_new(r.file, nullptr, nullptr);
        c->index = static_cast<int32_t>(i);
        get_u30(r); // name
        get_u30(r); // superclass
        c->flags = get_u8(r);
        if (c->flags & CLASS_PROTECTED_NS)
            get_u30(r);
        for (U32 k = 0, count = get_count(r, "interface"); k < count && !r.failed; k++)
            list_append_(&c->interfaces, pool_name(r, get_u30(r)));
        get_u30(r); // instance initialiser
        read_traits(r, nullptr);
    }
    for (U32 i = 0; i < n && !r.failed; i++) {
        U32 cinit = get_u30(r);
        if (!r.failed)
            element<AbcClass>(r.file->classes, i)->static_constructor = method_at(r, cinit);
        read_traits(r, nullptr);
    }
}

void read_classes_second(AbcReader &r)
{
    // The same bytes as in the first pass, so the count is the same and element finds a class for
    // each i. Fields stored then are read over, apart from the flags, which decide whether a
    // protected namespace follows.
    U32 n = get_count(r, "class");
    for (U32 i = 0; i < n && !r.failed; i++) {
        AbcClass *c = element<AbcClass>(r.file->classes, i);
        c->classname = pool_name(r, get_u30(r));
        c->superclass = pool_name(r, get_u30(r));
        c->flags = get_u8(r);
        if (c->flags & CLASS_PROTECTED_NS)
            c->protectedNS = namespace_clone(pool_lookup_namespace(r.pool, static_cast<int>(get_u30(r))));
        for (U32 k = 0, count = get_count(r, "interface"); k < count; k++)
            get_u30(r);
        U32 iinit = get_u30(r);
        if (!r.failed)
            c->constructor = method_at(r, iinit);
        read_traits(r, &c->traits);
    }
    for (U32 i = 0; i < n && !r.failed; i++) {
        get_u30(r); // class initialiser
        read_traits(r, &element<AbcClass>(r.file->classes, i)->static_traits);
    }
}

void read_scripts(AbcReader &r, bool keep)
{
    for (U32 i = 0, n = get_count(r, "script"); i < n && !r.failed; i++) {
        U32 init = get_u30(r);
        if (!keep) {
            read_traits(r, nullptr);
            continue;
        }
        AbcScript *s = static_cast<AbcScript *>(jal_calloc(sizeof(AbcScript)));
        s->file = r.file;
        array_append(r.file->scripts, "", s);
        if (!r.failed)
            s->method = method_at(r, init);
        read_traits(r, &s->traits);
    }
}

void read_exceptions(AbcReader &r, AbcMethodBody *b, CodeLookup *lookup)
{
    for (U32 i = 0, n = get_count(r, "exception"); i < n && !r.failed; i++) {
        AbcException *e = static_cast<AbcException *>(jal_calloc(sizeof(AbcException)));
        list_append_(&b->exceptions, e);
        // The three positions count from the start of the code, hence the null item. A position
        // equal to the code's length gives a null pointer, the end of the code.
        for (CodeItem **at : {&e->from, &e->to, &e->target}) {
            U32 position = get_u30(r);
            if (!r.failed && !resolve_position(lookup->table, nullptr, position, lookup->length, at))
                refuse(r);
        }
        e->exc_type = pool_name(r, get_u30(r));
        e->var_name = pool_name(r, get_u30(r));
    }
}

void read_bodies(AbcReader &r)
{
    for (U32 i = 0, n = get_count(r, "method body"); i < n && !r.failed; i++) {
        U32 index = get_u30(r);
        if (r.failed)
            break;
        AbcMethod *m = method_at(r, index);
        if (!m)
            break;
        AbcMethodBody *b = static_cast<AbcMethodBody *>(jal_calloc(sizeof(AbcMethodBody)));
        b->file = r.file;
        b->method = m;
        b->index = static_cast<int32_t>(i);
        m->body = b;
        // In the file's list before the code is parsed, so that the file frees it if a later part
        // fails.
        array_append(r.file->method_bodies, "", b);
        b->max_stack = static_cast<int32_t>(get_u30(r));
        b->local_count = static_cast<int32_t>(get_u30(r));
        b->init_scope_depth = static_cast<int32_t>(get_u30(r));
        b->max_scope_depth = static_cast<int32_t>(get_u30(r));
        b->writing_init_scope_depth = b->init_scope_depth;
        U32 length = get_u30(r);
        // parse_code relies on this check: it sizes its table by length and takes start + length
        // as its limit.
        if (!r.failed && length > r.left()) {
            fail(r, stderr, "ERROR: code of %u bytes in the %u bytes left of the ABC block\n", length,
                 r.left());
            break;
        }
        if (r.failed)
            break;
        U32 start = r.tag->pos;
        CodeLookup *lookup;
        b->code = parse_code(r, length, &lookup);
        if (!lookup)
            break;
        swf_SetTagPos(r.tag, start + length);
        read_exceptions(r, b, lookup);
        codelookup_free(lookup);
        // Stored in the first pass already: the methods have been read and the classes exist, if
        // still unnamed, so class and method indices resolve.
        read_traits(r, &b->traits);
    }
}

} // namespace

// ---- the interface ----

AbcFile *swf_ReadABC(Tag *tag)
{
    AbcReader r(tag);
    r.file = abc_file_new();
    r.pool = pool_new();
    swf_SetTagPos(tag, 0);
    if (tag->id == TAG_DOABC) {
        r.file->flags = get_u32(r);
        if (!r.failed) {
            // The name ends at its NUL or at the end of the tag.
            const char *name = swf_GetString(tag);
            if (*name)
                r.file->name = dup_text(name);
        }
    }
    U32 version = get_u32(r);
    if (!r.failed && version != 0x002E0010)
        fprintf(stderr, "Warning: unknown AVM2 version %08x\n", version);
    read_pool(r);
    read_methods(r);
    read_metadata(r);
    U32 classes_at = tag->pos;
    read_classes_first(r);
    read_scripts(r, false);
    read_bodies(r);
    if (!r.failed)
        resolve_calls(r);
    // This test has to come before the position is set back, as the second pass ends after the
    // scripts and not at the end of the tag.
    if (!r.failed && tag->pos != tag->len)
        fail(r, stderr, "ERROR: %d unparsed bytes remaining in ABC block\n",
             static_cast<int>(tag->len - tag->pos));
    if (!r.failed) {
        swf_SetTagPos(tag, classes_at);
        read_classes_second(r);
        read_scripts(r, true);
    }
    pool_destroy(r.pool);
    if (r.failed) {
        abc_file_free(r.file);
        return nullptr;
    }
    return r.file;
}

int pool_read(ConstantPool *pool, Tag *tag)
{
    // Starts at the tag's current position and appends to the caller's pool. After a failure, the
    // result 0, the entries read until then stay in it.
    AbcReader r(tag);
    r.pool = pool;
    read_pool(r);
    return !r.failed;
}

Constant *constant_fromindex(ConstantPool *pool, int index, int kind)
{
    // These four kinds are complete in themselves, so the index is not looked at, even when it is
    // 0.
    switch (kind) {
    case CONSTANT_UNDEFINED:
        return constant_new_undefined();
    case CONSTANT_FALSE:
        return constant_new_false();
    case CONSTANT_TRUE:
        return constant_new_true();
    case CONSTANT_NULL:
        return constant_new_null();
    default:
        break;
    }
    // For the other kinds index 0 means no constant, and the result is null.
    if (!index)
        return nullptr;
    if (constant_is_namespace_kind(kind)) {
        // The kind of the constant is the kind of its namespace.
        Namespace ns = *pool_lookup_namespace(pool, index);
        ns.access = static_cast<uint8_t>(kind);
        return constant_new_namespace(&ns);
    }
    switch (kind) {
    case CONSTANT_STRING: {
        CountedString s = pool_lookup_string2(pool, index);
        return constant_new_string2(s.str, s.len);
    }
    case CONSTANT_INT:
        return constant_new_int(pool_lookup_int(pool, index));
    case CONSTANT_UINT:
        return constant_new_uint(pool_lookup_uint(pool, index));
    case CONSTANT_FLOAT:
        return constant_new_float(pool_lookup_float(pool, index));
    default: {
        fprintf(stderr, "invalid constant type %02x\n", static_cast<unsigned>(kind));
        Constant *c = static_cast<Constant *>(jal_calloc(sizeof(Constant)));
        c->type = kind;
        return c;
    }
    }
}

List *traits_parse(Tag *tag, ConstantPool *pool, AbcFile *file)
{
    // file must already hold the methods and classes that the traits name by index. Null comes
    // back on failure and also for a count of 0.
    AbcReader r(tag);
    r.pool = pool;
    r.file = file;
    List *traits = nullptr;
    read_traits(r, &traits);
    if (r.failed) {
        traits_free(traits);
        return nullptr;
    }
    return traits;
}

int traits_skip(Tag *tag)
{
    AbcReader r(tag);
    // With no list the reader touches neither pool nor file, so leaving both null is enough.
    read_traits(r, nullptr);
    return !r.failed;
}

CodeItem *code_parse(Tag *tag, int length, AbcFile *file, ConstantPool *pool, CodeLookup **codelookup)
{
    AbcReader r(tag);
    r.pool = pool;
    r.file = file;
    CodeLookup *lookup = nullptr;
    CodeItem *code = nullptr;
    if (length < 0 || static_cast<U32>(length) > r.left())
        fail(r, stderr, "ERROR: code of %d bytes in the %u bytes left of the ABC block\n", length, r.left());
    else
        code = parse_code(r, static_cast<U32>(length), &lookup);
    // Here a method named by callstatic must have its body already; if it has none, the code is
    // dropped. Without a lookup the parse has failed and r.calls must be left alone.
    if (lookup && !resolve_calls(r)) {
        code_free(code);
        codelookup_free(lookup);
        code = nullptr;
        lookup = nullptr;
    }
    if (codelookup)
        *codelookup = lookup;
    else
        codelookup_free(lookup);
    return code;
}

void codelookup_free(CodeLookup *lookup)
{
    if (!lookup)
        return;
    // The table comes from std::calloc and the struct from jal_calloc, so each goes back its own
    // way. The code items belong to the code and stay.
    std::free(lookup->table);
    jal_free(lookup);
}

CodeItem *pos2code(CodeItem **table, CodeItem *c, int offset, int length)
{
    CodeItem *out;
    // The result is dropped, so null can mean the end of the code or an invalid position; only the
    // latter prints a warning.
    resolve_position(table, c, offset, length, &out);
    return out;
}

CodeItem *code_atposition(CodeLookup *lookup, int position)
{
    return pos2code(lookup->table, nullptr, position, lookup->length);
}
