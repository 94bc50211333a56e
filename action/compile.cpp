// Action buffers, push merging, constant pool, control contexts, placeholder
// jumps, switch layout, property tables and the assembler's labels.
#include "action/compile.h"
#include "action/lexstate.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Read by the push writers while code is generated, so it has to be set before parsing: up to
// version 4 each value gets a Push of its own and strings stay inline.
int SWF_versionNum = 7;
int byteorder = 1;
int compileFailed = 0;
void (*compileErrorAt)(const char *msg) = nullptr;

static ActionBuffer *liveBuffers = nullptr;

void checkByteOrder()
{
    // The first byte in memory of a 16-bit 1 is 1 on a little-endian machine and 0 on a big-endian
    // one.
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    byteorder = first == 1;
}

// ---------------------------------------------------------------- errors

void compileFail()
{
    // The flag is sticky: parsing goes on, so that more errors can be reported, and the entry
    // point discards the code at the end. compilerReset clears it.
    compileFailed = 1;
}

void compileError(const char *format, ...)
{
    char msg[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(msg, sizeof msg, format, ap);
    va_end(ap);
    // The entry point sets compileErrorAt to the error function of the running parser. Outside a
    // compilation it is null and the message goes through lexCodeError.
    if (compileErrorAt)
        compileErrorAt(msg);
    else
        lexCodeError("%s\n", msg);
    compileFailed = 1;
}

// ---------------------------------------------------------------- buffers

ActionBuffer *newBuffer()
{
    // calloc leaves pushloc null (no open Push), the jump list empty and prevLive null, which
    // marks the head of the live list.
    ActionBuffer *b = static_cast<ActionBuffer *>(std::calloc(1, sizeof(ActionBuffer)));
    b->buffer = static_cast<unsigned char *>(std::malloc(128));
    b->buffer[0] = 0;
    b->pos = b->buffer;
    b->buffersize = 128;
    b->free = 128;
    // Each buffer is linked in until it is destroyed or released. When a parse stops half way,
    // compilerReset finds the buffers that nobody consumed through this list.
    b->nextLive = liveBuffers;
    if (liveBuffers)
        liveBuffers->prevLive = b;
    liveBuffers = b;
    return b;
}

static void unlinkBuffer(ActionBuffer *b)
{
    // No predecessor means that b is the head, so the list itself has to move on to the next
    // buffer.
    if (b->prevLive)
        b->prevLive->nextLive = b->nextLive;
    else
        liveBuffers = b->nextLive;
    if (b->nextLive)
        b->nextLive->prevLive = b->prevLive;
    b->prevLive = b->nextLive = nullptr;
}

void destroyBuffer(ActionBuffer *b)
{
    if (!b)
        return;
    unlinkBuffer(b);
    std::free(b->buffer);
    std::free(b->jumps);
    std::free(b);
}

// Unlike destroyBuffer, this leaves b->buffer allocated; the caller must have saved that pointer
// and now owns the bytes.
void bufferRelease(ActionBuffer *b)
{
    unlinkBuffer(b);
    std::free(b->jumps);
    std::free(b);
}

int bufferLength(const ActionBuffer *b)
{
    return b ? static_cast<int>(b->pos - b->buffer) : 0;
}

// Makes sure that n more bytes fit. The writers keep buffersize equal to the bytes used plus free,
// so pos and free have to change together.
void bufferCheckSize(ActionBuffer *b, int n)
{
    if (b->free >= n)
        return;
    // Rounds the shortage up to a multiple of 128: with n = 10 and free = 4 it is 6 bytes, so 128
    // are added. A buffer of 4096 bytes would grow by 1024 instead, by the rule below.
    int grow = ((n - b->free + 127) / 128) * 128;
    // Large buffers grow by at least a quarter of their size, so that a long
    // program is not copied once per 128 bytes.
    if (grow < b->buffersize / 4)
        grow = ((b->buffersize / 4 + 127) / 128) * 128;
    // realloc may move the block, so both pointers into it are kept as offsets and rebuilt
    // afterwards. For the same reason callers should hold positions as offsets, not as pointers,
    // across a write.
    const long pos = b->pos - b->buffer;
    const long push = b->pushloc ? b->pushloc - b->buffer : -1;
    b->buffer = static_cast<unsigned char *>(std::realloc(b->buffer, b->buffersize + grow));
    b->pos = b->buffer + pos;
    if (push >= 0)
        b->pushloc = b->buffer + push;
    b->buffersize += grow;
    b->free += grow;
}

int bufferWriteU8(ActionBuffer *b, int v)
{
    bufferCheckSize(b, 1);
    *b->pos++ = static_cast<unsigned char>(v);
    b->free--;
    return 1;
}

int bufferWriteS16(ActionBuffer *b, int v)
{
    // Low byte first, whatever the byte order of the machine. Masking also handles negative
    // offsets: -11 is written as F5 FF.
    bufferWriteU8(b, v & 0xff);
    bufferWriteU8(b, (v >> 8) & 0xff);
    return 2;
}

int bufferWriteData(ActionBuffer *b, const unsigned char *p, int n)
{
    if (n <= 0)
        return 0;
    bufferCheckSize(b, n);
    std::memcpy(b->pos, p, n);
    b->pos += n;
    b->free -= n;
    return n;
}

// n is the number of bytes to write, so a caller that wants the terminating null in the output
// counts it in.
int bufferWriteHardString(ActionBuffer *b, const char *s, int n)
{
    return bufferWriteData(b, reinterpret_cast<const unsigned char *>(s), n);
}

// Notes that the 16-bit operand at offset `at` is a jump still to be filled in. An offset stays
// valid when the buffer grows.
static void addPendingJump(ActionBuffer *b, int at, int kind)
{
    if (b->njumps == b->maxjumps) {
        b->maxjumps = b->maxjumps ? b->maxjumps * 2 : 8;
        b->jumps = static_cast<PendingJump *>(std::realloc(b->jumps, b->maxjumps * sizeof(PendingJump)));
    }
    b->jumps[b->njumps].at = at;
    b->jumps[b->njumps].kind = kind;
    b->njumps++;
}

// Placeholders of src move with its bytes: `shift` is where src's byte 0
// lands in dst.
static void copyPendingJumps(ActionBuffer *dst, const ActionBuffer *src, int shift)
{
    for (int i = 0; i < src->njumps; i++)
        addPendingJump(dst, src->jumps[i].at + shift, src->jumps[i].kind);
}

// Appends src unchanged, without merging pushes, and leaves src to the caller, whereas
// bufferConcat merges and destroys it.
int bufferWriteBuffer(ActionBuffer *dst, const ActionBuffer *src)
{
    if (!dst || !src)
        return 0;
    const int at = bufferLength(dst);
    const int n = bufferWriteData(dst, src->buffer, bufferLength(src));
    copyPendingJumps(dst, src, at);
    return n;
}

int bufferWriteOp(ActionBuffer *b, int op)
{
    bufferWriteU8(b, op);
    // Any other action ends the open Push; the next value must start a new one, or its bytes would
    // be counted to a Push that lies before this action.
    b->pushloc = nullptr;
    return 1;
}

int bufferWritePushOp(ActionBuffer *b)
{
    bufferWriteU8(b, SWFACTION_Push);
    // pushloc marks the length field, which is not written yet: the caller must write two bytes
    // for it next.
    b->pushloc = b->pos;
    return 1;
}

static int readU16(const unsigned char *p)
{
    return p[0] | (p[1] << 8);
}

static void writeU16(unsigned char *p, int v)
{
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xff);
}

// Adds n to the length of the open Push, so it works both for a header written with length 0 and
// for one that already holds values.
void bufferPatchPushLength(ActionBuffer *b, int n)
{
    if (!b->pushloc) {
        lexCodeError("problem with bufferPatchPushLength\n");
        compileFail();
        return;
    }
    writeU16(b->pushloc, readU16(b->pushloc) + n);
}

void bufferPatchLength(ActionBuffer *b, int n)
{
    // Counts back from the end: the last n bytes are the operand and the two before them its
    // length field. It must therefore be called before anything else is written.
    writeU16(b->pos - n - 2, n);
}

// Appends src and, where possible, joins its leading Push to the open Push of dst. If dst's Push
// holds 5 bytes and src starts with a Push of 5, the length becomes 10 and src's three header
// bytes are dropped.
int bufferWriteDataAndPush(ActionBuffer *dst, const ActionBuffer *src)
{
    const unsigned char *data = src->buffer;
    int length = bufferLength(src);
    bool merged = false;
    if (dst->pushloc && length >= 3 && data[0] == SWFACTION_Push && SWF_versionNum > 4) {
        const int add = readU16(data + 1);
        // The length field has 16 bits; if the joined Push would not fit, src keeps its own
        // header.
        if (readU16(dst->pushloc) + add <= 0xffff) {
            bufferPatchPushLength(dst, add);
            data += 3;
            length -= 3;
            merged = true;
        }
    }
    // In a merge src's byte 3 lands at the end of dst, so its byte 0 would have landed three bytes
    // earlier, and the recorded jumps shift by that much.
    const int at = bufferLength(dst) - (merged ? 3 : 0);
    bufferWriteData(dst, data, length);
    copyPendingJumps(dst, src, at);
    if (merged && src->pushloc == src->buffer + 1) {
        // src's open Push was the one just merged: dst's stays open.
    } else if (src->pushloc) {
        // An open Push in src stays open in dst. Its distance from the end is the same in both
        // buffers, even when src lost its first header.
        dst->pushloc = dst->pos - (src->pos - src->pushloc);
    } else {
        dst->pushloc = nullptr;
    }
    return length;
}

int bufferConcat(ActionBuffer *dst, ActionBuffer *src)
{
    // With a null dst nothing is destroyed: src stays on the live list until compilerReset.
    if (!dst || !src)
        return 0;
    const int n = bufferWriteDataAndPush(dst, src);
    destroyBuffer(src);
    return n;
}

// ---------------------------------------------------------------- constant pool

static char **constants = nullptr;
static int nConstants = 0;
static int maxConstants = 0;
// Total bytes of the pooled strings with their nulls, checked against the limit of the pool
// record.
static int sizeConstants = 0;
// When 0, strings are written inline. compilerReset leaves this setting alone.
static int useConstants = 1;
// Open-addressing index over `constants` (slot holds index + 1; 0 is empty).
static int32_t *constantIndex = nullptr;
static int constantIndexSize = 0;

void setUseConstants(int flag)
{
    useConstants = flag;
}

static uint32_t hashString(const char *s)
{
    // The 32-bit FNV-1a hash: xor in a byte, then multiply. Unsigned overflow wraps, as the hash
    // expects.
    uint32_t h = 2166136261u;
    for (; *s; s++)
        h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
    return h;
}

static void indexConstant(int i)
{
    const uint32_t mask = constantIndexSize - 1;
    uint32_t slot = hashString(constants[i]) & mask;
    // Linear probing, which ends because at least half of the slots are empty. The string must not
    // be in the index yet, as equality is not tested here.
    while (constantIndex[slot])
        slot = (slot + 1) & mask;
    constantIndex[slot] = i + 1;
}

// Returns the pool index of s, adding a copy if it is new, or -1 when the pool has no room;
// callers then write the string inline.
int addConstant(const char *s)
{
    if (constantIndexSize) {
        // The size starts at 256 and only doubles, so size - 1 works as a bit mask.
        const uint32_t mask = constantIndexSize - 1;
        for (uint32_t slot = hashString(s) & mask; constantIndex[slot]; slot = (slot + 1) & mask)
            if (std::strcmp(constants[constantIndex[slot] - 1], s) == 0)
                return constantIndex[slot] - 1;
    }
    const int len = static_cast<int>(std::strlen(s)) + 1;
    // The record's 16-bit length covers the 2-byte count as well as the strings, which leaves
    // 0xFFFF - 2 = 0xFFFD bytes for them. As each string takes at least its null, an index always
    // fits in 16 bits.
    if (sizeConstants + len > 0xFFFD)
        return -1;
    if (nConstants == maxConstants) {
        maxConstants += 64;
        constants = static_cast<char **>(std::realloc(constants, maxConstants * sizeof(char *)));
    }
    constants[nConstants] = strdup(s);
    sizeConstants += len;
    // Keeps the index at most half full: the 129th string gives 2 * 129 = 258 > 256, so the table
    // grows to 512 slots. Slots depend on the mask, so the old strings have to be entered again.
    if (2 * (nConstants + 1) > constantIndexSize) {
        std::free(constantIndex);
        constantIndexSize = constantIndexSize ? constantIndexSize * 2 : 256;
        constantIndex = static_cast<int32_t *>(std::calloc(constantIndexSize, sizeof(int32_t)));
        for (int i = 0; i < nConstants; i++)
            indexConstant(i);
    }
    indexConstant(nConstants);
    return nConstants++;
}

static void clearConstants()
{
    for (int i = 0; i < nConstants; i++)
        std::free(constants[i]);
    std::free(constants);
    std::free(constantIndex);
    constants = nullptr;
    constantIndex = nullptr;
    nConstants = maxConstants = sizeConstants = constantIndexSize = 0;
}

// Writes the pool record and empties the pool. It has to run after the code that uses the pool was
// generated, since strings are added during that; a string added later would start a new pool at
// index 0.
int bufferWriteConstants(ActionBuffer *b)
{
    if (nConstants == 0)
        return 0;
    bufferWriteOp(b, SWFACTION_Constantpool);
    // The length is not known yet; bufferPatchLength fills it in after the strings, when len holds
    // the 2 bytes of the count plus the strings.
    bufferWriteS16(b, 0);
    bufferWriteS16(b, nConstants);
    int len = 2;
    for (int i = 0; i < nConstants; i++)
        len += bufferWriteHardString(b, constants[i], static_cast<int>(std::strlen(constants[i])) + 1);
    bufferPatchLength(b, len);
    clearConstants();
    return len + 3;
}

// ---------------------------------------------------------------- pushed values

static int pushLength(const ActionBuffer *b)
{
    return readU16(b->pushloc);
}

// Makes room for one value of `size` bytes: joins the open Push above
// version 4, else starts a Push of that length. Returns the header bytes.
static int pushValue(ActionBuffer *b, int size)
{
    if (SWF_versionNum > 4 && b->pushloc && pushLength(b) + size <= 0xffff) {
        bufferPatchPushLength(b, size);
        return 0;
    }
    bufferWritePushOp(b);
    bufferWriteS16(b, size);
    return 3;
}

static void writeU32(ActionBuffer *b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        bufferWriteU8(b, (v >> (8 * i)) & 0xff);
}

// Writes the bare item, type byte and value, without touching a Push header or its length.
int bufferWriteIntItem(ActionBuffer *b, int i)
{
    bufferWriteU8(b, PUSH_INT);
    writeU32(b, static_cast<uint32_t>(i));
    return 5;
}

int bufferWriteDoubleItem(ActionBuffer *b, double d)
{
    uint64_t bits;
    // The bits are taken as an integer and the high word is written first, each word low byte
    // first. 1.0, or 0x3FF0000000000000, comes out as 00 00 F0 3F 00 00 00 00.
    std::memcpy(&bits, &d, 8);
    bufferWriteU8(b, PUSH_DOUBLE);
    writeU32(b, static_cast<uint32_t>(bits >> 32));
    writeU32(b, static_cast<uint32_t>(bits));
    return 9;
}

int bufferWriteInt(ActionBuffer *b, int i)
{
    return pushValue(b, 5) + bufferWriteIntItem(b, i);
}

int bufferWriteDouble(ActionBuffer *b, double d)
{
    return pushValue(b, 9) + bufferWriteDoubleItem(b, d);
}

int bufferWriteBoolean(ActionBuffer *b, int f)
{
    int n = pushValue(b, 2);
    bufferWriteU8(b, PUSH_BOOLEAN);
    bufferWriteU8(b, f ? 1 : 0);
    return n + 2;
}

int bufferWriteNull(ActionBuffer *b)
{
    int n = pushValue(b, 1);
    bufferWriteU8(b, PUSH_NULL);
    return n + 1;
}

int bufferWriteUndefined(ActionBuffer *b)
{
    int n = pushValue(b, 1);
    bufferWriteU8(b, PUSH_UNDEFINED);
    return n + 1;
}

int bufferWriteRegister(ActionBuffer *b, int r)
{
    int n = pushValue(b, 2);
    bufferWriteU8(b, PUSH_REGISTER);
    bufferWriteU8(b, r);
    return n + 2;
}

int bufferWriteSetRegister(ActionBuffer *b, int r)
{
    // Goes through bufferWriteOp, so a following value starts a new Push after the store and is
    // not joined to one before it.
    bufferWriteOp(b, SWFACTION_StoreRegister);
    bufferWriteS16(b, 1);
    bufferWriteU8(b, r);
    return 4;
}

// One string item: its pool index when `index` >= 0, else inline.
static int writeStringItem(ActionBuffer *b, const char *s, int n, int index)
{
    // An index up to 255 fits in one byte and larger ones take two. The sizes returned must agree
    // with stringItemSize, from which the Push length is computed.
    if (index >= 0 && index < 256) {
        bufferWriteU8(b, PUSH_CONSTANT);
        bufferWriteU8(b, index);
        return 2;
    }
    if (index >= 256) {
        bufferWriteU8(b, PUSH_CONSTANT16);
        bufferWriteS16(b, index);
        return 3;
    }
    bufferWriteU8(b, PUSH_STRING);
    bufferWriteHardString(b, s, n);
    return n + 1;
}

static int stringItemSize(int n, int index)
{
    return index < 0 ? n + 1 : index < 256 ? 2 : 3;
}

// Writes a string item without its Push header; the caller has to account for the returned bytes.
// n includes the terminating null. Returns -1 up to version 4, where there is no pool.
int bufferWriteConstantString(ActionBuffer *b, const char *s, int n)
{
    if (SWF_versionNum <= 4)
        return -1;
    const int index = useConstants ? addConstant(s) : -1;
    // Can hold just for an inline string, as a pool reference takes 2 or 3 bytes.
    if (stringItemSize(n, index) > 0xffff) {
        compileError("string of %d bytes is too long for a push", n - 1);
        return 0;
    }
    return writeStringItem(b, s, n, index);
}

// If the code is exactly one Push of one string followed by GetVariable, returns that string, else
// null. The result points into b or into the pool, so it must be used before b grows or is freed
// and before the pool is written.
const char *bufferVariableName(const ActionBuffer *b)
{
    const int size = bufferLength(b);
    // The shortest match has 6 bytes: Push, two of length, an item of two bytes and GetVariable.
    if (size < 6 || b->buffer[0] != SWFACTION_Push || b->buffer[size - 1] != SWFACTION_GetVariable)
        return nullptr;
    const int length = b->buffer[1] | b->buffer[2] << 8;
    // The Push has to reach right up to the final GetVariable; otherwise there are other actions
    // in between.
    if (3 + length != size - 1)
        return nullptr;
    const unsigned char *item = b->buffer + 3;
    int index = -1;
    if (item[0] == PUSH_STRING) {
        // The first null must be the last byte of the operand. An earlier one would mean that more
        // values follow the string in the same Push.
        const void *end = std::memchr(item + 1, 0, length - 1);
        return end == item + length - 1 ? reinterpret_cast<const char *>(item + 1) : nullptr;
    }
    if (item[0] == PUSH_CONSTANT && length == 2)
        index = item[1];
    else if (item[0] == PUSH_CONSTANT16 && length == 3)
        index = item[1] | item[2] << 8;
    return index >= 0 && index < nConstants ? constants[index] : nullptr;
}

int bufferWriteString(ActionBuffer *b, const char *s, int n)
{
    // Up to version 4 the string gets its own Push: three header bytes, the type byte and n bytes
    // including the null, hence n + 4.
    if (SWF_versionNum <= 4) {
        if (n + 1 > 0xffff) {
            compileError("string of %d bytes is too long for a push", n - 1);
            return 0;
        }
        bufferWritePushOp(b);
        bufferWriteS16(b, n + 1);
        bufferWriteU8(b, PUSH_STRING);
        bufferWriteHardString(b, s, n);
        return n + 4;
    }
    const int index = useConstants ? addConstant(s) : -1;
    const int size = stringItemSize(n, index);
    if (size > 0xffff) {
        compileError("string of %d bytes is too long for a push", n - 1);
        return 0;
    }
    int header = 0;
    // Starts a Push of length 0 if none is open or the item would overflow it. The patch below
    // then adds the size in both cases.
    if (!b->pushloc || pushLength(b) + size > 0xffff) {
        bufferWritePushOp(b);
        bufferWriteS16(b, 0);
        header = 3;
    }
    writeStringItem(b, s, n, index);
    bufferPatchPushLength(b, size);
    return header + size;
}

// ---------------------------------------------------------------- records

int bufferWriteBranch(ActionBuffer *b, int op, int offset)
{
    // Offsets are signed 16-bit and count from the end of the branch. After an error a zero is
    // written, so that the record keeps the 5 bytes callers reckon with.
    if (offset < -32768 || offset > 32767) {
        compileError("jump of %d bytes is too long for a branch", offset);
        offset = 0;
    }
    bufferWriteOp(b, op);
    bufferWriteS16(b, 2);
    bufferWriteS16(b, offset);
    return 5;
}

int bufferWriteRecord(ActionBuffer *b, int op, const unsigned char *p, int n)
{
    if (n > 0xffff) {
        compileError("action operand of %d bytes is too long", n);
        n = 0;
    }
    bufferWriteOp(b, op);
    bufferWriteS16(b, n);
    bufferWriteData(b, p, n);
    return n + 3;
}

// Writes one or two null-terminated strings as the operand; a null s2 leaves the second out, while
// an empty s2 still writes its null byte.
int bufferWriteStringRecord(ActionBuffer *b, int op, const char *s1, const char *s2)
{
    const int n1 = static_cast<int>(std::strlen(s1)) + 1;
    const int n2 = s2 ? static_cast<int>(std::strlen(s2)) + 1 : 0;
    if (n1 + n2 > 0xffff) {
        compileError("action operand of %d bytes is too long", n1 + n2);
        bufferWriteOp(b, op);
        bufferWriteS16(b, 0);
        return 3;
    }
    bufferWriteOp(b, op);
    bufferWriteS16(b, n1 + n2);
    bufferWriteHardString(b, s1, n1);
    if (s2)
        bufferWriteHardString(b, s2, n2);
    return n1 + n2 + 3;
}

int bufferWriteGotoFrame(ActionBuffer *b, long frame)
{
    if (frame < 0 || frame > 0xffff) {
        compileError("frame number %ld does not fit in 16 bits", frame);
        frame = 0;
    }
    bufferWriteOp(b, SWFACTION_GotoFrame);
    bufferWriteS16(b, 2);
    bufferWriteS16(b, static_cast<int>(frame));
    return 5;
}

ActionBuffer *bufferDefineFunction(const char *name, ActionBuffer *params, int nparams, ActionBuffer *body)
{
    const int namelen = static_cast<int>(std::strlen(name));
    // The record's length covers the name with its null, two bytes each for the parameter count
    // and the body length, and the parameters. Name "f" without parameters gives 1 + 0 + 5 = 6.
    // The body follows the record and is not counted.
    const int length = namelen + bufferLength(params) + 5;
    int bodylen = bufferLength(body);
    ActionBuffer *b = newBuffer();
    if (length > 0xffff)
        compileError("function %s has too many parameters", name);
    if (bodylen > 0xffff) {
        compileError("function %s is too long (%d bytes)", *name ? name : "literal", bodylen);
        bodylen = 0;
    }
    bufferWriteOp(b, SWFACTION_DefineFunction);
    bufferWriteS16(b, length);
    bufferWriteHardString(b, name, namelen + 1);
    bufferWriteS16(b, nparams);
    if (params)
        bufferWriteData(b, params->buffer, bufferLength(params));
    // Both params and body are used up here, so the caller must not touch them again. Null is
    // accepted for either.
    destroyBuffer(params);
    bufferWriteS16(b, bodylen);
    bufferConcat(b, body);
    return b;
}

// Players run a with block as code of its own: a jump past its end only
// ends the block. A break or continue inside that leaves the block therefore
// goes to the block's end with a code on the stack (1 break, 2 continue,
// 0 the block's normal end), and the code after the block takes it.
static void withExits(ActionBuffer *body, bool *breaks, bool *continues)
{
    *breaks = *continues = false;
    for (int i = 0; body && i < body->njumps; i++)
        *(body->jumps[i].kind == CTX_BREAK ? breaks : continues) = true;
    if (!*breaks && !*continues)
        return;
    // Three header bytes plus an integer item of five. This holds because a branch closes the open
    // Push, so the Push after it cannot be merged.
    const int pushInt = 8; // Push of one integer after a branch
    bufferWriteInt(body, 0);
    // The normal end jumps over the exits below. With both kinds present that is Push 1 (8), Jump
    // (5) and Push 2 (8), so the offset is 21.
    bufferWriteBranch(body, SWFACTION_Jump,
                      (*breaks ? pushInt + (*continues ? 5 : 0) : 0) + (*continues ? pushInt : 0));
    if (*breaks) {
        // The end of the body is now just before the Push of 1, so that is where the breaks land.
        // Continues stay pending until their own Push is due.
        bufferResolveBreaks(body);
        bufferWriteInt(body, 1);
        if (*continues)
            bufferWriteBranch(body, SWFACTION_Jump, pushInt);
    }
    if (*continues) {
        bufferResolveJumps(body, bufferLength(body));
        bufferWriteInt(body, 2);
    }
}

// Writes the code after a with block that takes the exit code off the stack. The new break and
// continue are placeholders in b, left for the enclosing loop or switch to resolve.
static void takeWithExit(ActionBuffer *b, bool breaks, bool continues)
{
    if (breaks && continues) {
        bufferWriteOp(b, SWFACTION_PushDuplicate);
        bufferWriteInt(b, 2);
        bufferWriteOp(b, SWFACTION_Equals2);
        // Taken for code 2: skips If, Jump and break, 5 bytes each, and lands on the Pop that
        // drops the code still on the stack.
        bufferWriteBranch(b, SWFACTION_If, 15);
        // Consumes the code. For 1 it skips the Jump and reaches the break; for 0 the Jump runs
        // and skips break (5), Pop (1) and continue (5), which makes 11.
        bufferWriteBranch(b, SWFACTION_If, 5);
        bufferWriteBranch(b, SWFACTION_Jump, 11);
        bufferWriteBreak(b);
        bufferWriteOp(b, SWFACTION_Pop);
        bufferWriteContinue(b);
    } else if (breaks || continues) {
        // With one kind of exit any nonzero code means that exit: the If skips the Jump and
        // reaches the placeholder. Code 0 takes the Jump over it.
        bufferWriteBranch(b, SWFACTION_If, 5);
        bufferWriteBranch(b, SWFACTION_Jump, 5);
        if (breaks)
            bufferWriteBreak(b);
        else
            bufferWriteContinue(b);
    }
}

void bufferWriteWith(ActionBuffer *b, ActionBuffer *body)
{
    bool breaks, continues;
    // Has to come before the length is taken, because it appends the exit code to the body, and
    // that code must lie inside the block.
    withExits(body, &breaks, &continues);
    int len = bufferLength(body);
    if (len > 0xffff) {
        compileError("with block is too long (%d bytes)", len);
        len = 0;
    }
    // Closes the open Push in b, so that the body's first Push keeps its header and the length
    // written here stays true.
    bufferWriteOp(b, SWFACTION_With);
    bufferWriteS16(b, 2);
    bufferWriteS16(b, len);
    bufferConcat(b, body);
    takeWithExit(b, breaks, continues);
}

// ---------------------------------------------------------------- contexts

static int32_t *ctx_stack = nullptr;
static int ctx_count = 0;
static int ctx_len = 0;

void addctx(int kind)
{
    if (ctx_count == ctx_len) {
        ctx_len += 10;
        ctx_stack = static_cast<int32_t *>(std::realloc(ctx_stack, ctx_len * sizeof(int32_t)));
    }
    ctx_stack[ctx_count++] = kind;
}

// Contexts must close in the reverse order of opening; kind has to be the innermost one.
void delctx(int kind)
{
    if (ctx_count == 0 || ctx_stack[ctx_count - 1] != kind) {
        lexCodeError("consistency check in delctx");
        compileFail();
    }
    if (ctx_count > 0)
        ctx_count--;
}

// Looks from the innermost context outwards without changing anything, and returns -1 where the
// statement is not allowed. Otherwise it gives the number of for-in and switch contexts up to the
// function for CTX_FUNCTION, 1 for a break out of a for-in and 0 for the rest.
int chkctx(int kind)
{
    switch (kind) {
    case CTX_FUNCTION: {
        int n = 0;
        for (int i = ctx_count - 1; i >= 0; i--) {
            if (ctx_stack[i] == CTX_FUNCTION)
                return n;
            if (ctx_stack[i] == CTX_FOR_IN || ctx_stack[i] == CTX_SWITCH)
                n++;
        }
        return -1;
    }
    case CTX_BREAK:
        for (int i = ctx_count - 1; i >= 0; i--) {
            switch (ctx_stack[i]) {
            case CTX_LOOP:
            case CTX_SWITCH:
                return 0;
            case CTX_FOR_IN:
                return 1;
            case CTX_FUNCTION:
                return -1;
            }
        }
        return -1;
    case CTX_CONTINUE:
        // A switch does not stop the search, so a continue inside it belongs to the loop around
        // it.
        for (int i = ctx_count - 1; i >= 0; i--) {
            switch (ctx_stack[i]) {
            case CTX_LOOP:
            case CTX_FOR_IN:
                return 0;
            case CTX_FUNCTION:
                return -1;
            }
        }
        return -1;
    default:
        return 0;
    }
}

// Pops values until (and including) the null that Enumerate pushed below
// the names of a for-in loop.
static void writeEnumerationDrain(ActionBuffer *b)
{
    // Written as a plain action, not an open Push, so that it is never merged and the loop keeps
    // its size.
    bufferWriteOp(b, SWFACTION_Push);
    bufferWriteS16(b, 1);
    bufferWriteU8(b, PUSH_NULL);
    bufferWriteOp(b, SWFACTION_Equals2);
    bufferWriteOp(b, SWFACTION_Not);
    // One round takes Push (4), Equals2 (1), Not (1) and If (5), so -11 leads back to the Push.
    // Each Equals2 consumes the null just pushed and one value from the stack; the loop ends once
    // that value equals null.
    bufferWriteBranch(b, SWFACTION_If, -11);
}

// Writes the stack clean-up needed before a jump or return leaves the open constructs. The context
// stack itself stays as it is, since the source text that follows is still inside them.
void bufferWriteUnwind(ActionBuffer *b, int kind)
{
    for (int i = ctx_count - 1; i >= 0; i--) {
        const int k = ctx_stack[i];
        if (kind == CTX_BREAK) {
            if (k == CTX_FOR_IN)
                writeEnumerationDrain(b);
            // Relies on the numeric order of the context constants: kinds in this range end a
            // break's unwinding, and others are passed over.
            if (k >= CTX_FUNCTION && k <= CTX_SWITCH)
                return;
        } else if (kind == CTX_CONTINUE) {
            // Each switch keeps its tested value on the stack, so a continue that leaves it must
            // drop that value first.
            if (k == CTX_SWITCH)
                bufferWriteOp(b, SWFACTION_Pop);
            else
                return;
        } else {
            // Any other kind unwinds everything up to the enclosing function, innermost first,
            // matching the order of the values on the stack.
            if (k == CTX_FUNCTION)
                return;
            if (k == CTX_SWITCH)
                bufferWriteOp(b, SWFACTION_Pop);
            else if (k == CTX_FOR_IN)
                writeEnumerationDrain(b);
        }
    }
}

// ---------------------------------------------------------------- placeholder jumps

static int writePlaceholder(ActionBuffer *b, int kind, int value)
{
    bufferWriteOp(b, SWFACTION_Jump);
    bufferWriteS16(b, 2);
    // Records where the operand is about to be written, after the action and its length. Resolving
    // goes by this list and not by the value, so a real offset that equals the placeholder is not
    // mistaken for one.
    addPendingJump(b, bufferLength(b), kind);
    bufferWriteS16(b, value);
    return 5;
}

int bufferWriteBreak(ActionBuffer *b)
{
    return writePlaceholder(b, CTX_BREAK, 0x7FFF);
}

int bufferWriteContinue(ActionBuffer *b)
{
    return writePlaceholder(b, CTX_CONTINUE, 0x7FFE);
}

// Fills in the pending jumps of b. Breaks go to the current end of b, so it must be called when b
// ends exactly where a break should land.
static void resolve(ActionBuffer *b, bool continues, int continuePos)
{
    int kept = 0;
    const int end = bufferLength(b);
    for (int i = 0; i < b->njumps; i++) {
        const PendingJump j = b->jumps[i];
        if (j.kind == CTX_CONTINUE && !continues) {
            // Continues that are not wanted yet are moved to the front of the list in their old
            // order, for an outer loop to resolve.
            b->jumps[kept++] = j;
            continue;
        }
        // The offset counts from the end of the 2-byte operand: a break with its operand at 103 in
        // a buffer of 200 bytes gets 200 - 105 = 95.
        int offset = (j.kind == CTX_BREAK ? end : continuePos) - (j.at + 2);
        if (offset < -32768 || offset > 32767) {
            compileError("jump of %d bytes is too long for a branch", offset);
            offset = 0;
        }
        writeU16(b->buffer + j.at, offset);
    }
    b->njumps = kept;
}

void bufferResolveJumps(ActionBuffer *b, int continuePos)
{
    resolve(b, true, continuePos);
}

void bufferResolveBreaks(ActionBuffer *b)
{
    resolve(b, false, 0);
}

// ---------------------------------------------------------------- switch

// Cases tested in order, each skipping its body when it does not match;
// a body that does not end with break jumps over the next case's test.
static void switchInOrder(ActionBuffer *b, SwitchCaseList *list)
{
    const int start = bufferLength(b);
    const int n = list->count;
    for (int i = 0; i < n; i++) {
        SwitchCase *c = &list->cases[i];
        // The 5 bytes are the jump after the body. The last case leaves them out, so when it does
        // not match, its If lands on that final jump, which leads to the end as well.
        c->actlen = bufferLength(c->action) + (i < n - 1 ? 5 : 0);
        if (c->cond) {
            // The test adds PushDuplicate (1), Equals2 (1), Not (1) and If (5) to the condition, 8
            // bytes. The duplicate keeps the switch value on the stack for the next test.
            c->condlen = bufferLength(c->cond) + 8;
            bufferWriteOp(b, SWFACTION_PushDuplicate);
            bufferConcat(b, c->cond);
            bufferWriteOp(b, SWFACTION_Equals2);
            bufferWriteOp(b, SWFACTION_Not);
            bufferWriteBranch(b, SWFACTION_If, c->actlen);
        } else {
            c->condlen = 0;
        }
        bufferConcat(b, c->action);
        if (c->isbreak)
            bufferWriteBreak(b);
        else
            bufferWriteBranch(b, SWFACTION_Jump, 0);
    }
    // The fall-through jumps were written with offset 0, because the size of the next test was not
    // known yet. This second pass walks over the same layout and fills them in.
    int pos = start;
    for (int i = 0; i < n; i++) {
        SwitchCase *c = &list->cases[i];
        pos += c->condlen;
        if (i < n - 1 && !c->isbreak) {
            int next = list->cases[i + 1].condlen;
            if (next > 32767) {
                compileError("jump of %d bytes is too long for a branch", next);
                next = 0;
            }
            // pos is the start of the body here, so pos + actlen is the end of its jump and the
            // operand is the two bytes before that. The offset is the next test's length, 0 before
            // a default.
            writeU16(b->buffer + pos + c->actlen - 2, next);
        }
        pos += c->actlen;
    }
}

// A default that is not the last case: all values are tested first, then
// the default is taken; the bodies follow in source order, falling through
// into each other.
static void switchDefaultFirst(ActionBuffer *b, SwitchCaseList *list)
{
    const int n = list->count;
    // tests starts at 5 for the Jump to the default that follows the last test.
    int tests = 5, bodies = 0, deflt = 0;
    for (int i = 0; i < n; i++) {
        SwitchCase *c = &list->cases[i];
        // A test is one byte shorter than in switchInOrder, as there is no Not: the If jumps to
        // the body when the value matches.
        if (c->cond)
            tests += bufferLength(c->cond) + 8 - 1;
        else
            deflt = bodies;
        c->actlen = bodies; // start of the body among the bodies
        bodies += bufferLength(c->action) + (c->isbreak ? 5 : 0);
    }
    int at = 0;
    for (int i = 0; i < n; i++) {
        SwitchCase *c = &list->cases[i];
        if (!c->cond)
            continue;
        // `at` is the end of this test's If among the tests; it must be computed before the
        // concatenation destroys the condition. With two 8-byte conditions tests is 5 + 15 + 15 =
        // 35, and the first If, to a body at 0, gets 35 + 0 - 15 = 20.
        at += bufferLength(c->cond) + 7;
        bufferWriteOp(b, SWFACTION_PushDuplicate);
        bufferConcat(b, c->cond);
        bufferWriteOp(b, SWFACTION_Equals2);
        bufferWriteBranch(b, SWFACTION_If, tests + c->actlen - at);
        c->cond = nullptr;
    }
    // The bodies start right after this Jump, so the default's position among them is the offset
    // itself.
    bufferWriteBranch(b, SWFACTION_Jump, deflt);
    for (int i = 0; i < n; i++) {
        SwitchCase *c = &list->cases[i];
        bufferConcat(b, c->action);
        if (c->isbreak)
            bufferWriteBreak(b);
    }
}

// Lays out the cases and uses up their buffers and the array, though not the list struct. Breaks
// stay pending in b, to be resolved once the code after the switch body is in place.
void bufferResolveSwitch(ActionBuffer *b, SwitchCaseList *list)
{
    int defaults = 0, last = -1;
    for (int i = 0; i < list->count; i++)
        if (!list->cases[i].cond) {
            defaults++;
            last = i;
        }
    if (defaults > 1)
        compileError("switch has more than one default");
    // A default in last place is simply reached when no test matched, so the cases can be tested
    // and run in order. A default further up needs all the tests before the first body.
    if (defaults == 0 || (defaults == 1 && last == list->count - 1)) {
        switchInOrder(b, list);
    } else {
        switchDefaultFirst(b, list);
    }
    std::free(list->cases);
    list->cases = nullptr;
    list->count = 0;
}

// ---------------------------------------------------------------- properties

void lower(char *s)
{
    for (; *s; s++)
        *s = static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
}

// Returns the property's number as decimal text, or null if it is unknown. The name is lowercased
// in place, so the caller's string changes. Both tables run in parallel: an entry added to one
// needs its partner in the other.
const char *lookupGetProperty(char *name)
{
    static const char *const names[] = {
        "x",          "y",     "xscale",  "yscale",    "currentframe", "totalframes",  "alpha",
        "visible",    "width", "height",  "rotation",  "target",       "framesloaded", "name",
        "droptarget", "url",   "quality", "focusrect", "soundbuftime"};
    static const char *const numbers[] = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8", "9",
                                          "10", "11", "12", "13", "14", "15", "16", "17", "18"};
    lower(name);
    for (unsigned i = 0; i < sizeof names / sizeof *names; i++)
        if (std::strcmp(name, names[i]) == 0)
            return numbers[i];
    return nullptr;
}

int lookupSetProperty(char *name)
{
    static const struct {
        const char *name;
        // The upper half of the property's number as a 32-bit float; the lower half is 0 for these
        // small integers. alpha is number 6, and 6.0 is 0x40C00000, hence 0x40C0.
        int high;
    } table[] = {{"x", 0x0000},       {"y", 0x3F80},         {"xscale", 0x4000},      {"yscale", 0x4040},
                 {"alpha", 0x40C0},   {"visible", 0x40E0},   {"rotation", 0x4120},    {"name", 0x4150},
                 {"quality", 0x4180}, {"focusrect", 0x4188}, {"soundbuftime", 0x4190}};
    lower(name);
    for (const auto &row : table)
        if (std::strcmp(name, row.name) == 0)
            return row.high;
    // 0 is a valid result, for x, so callers must test for a negative value. Properties without a
    // row, such as currentframe, end here too.
    return -1;
}

int bufferWriteGetProperty(ActionBuffer *b, char *name)
{
    const char *number = lookupGetProperty(name);
    if (!number) {
        lexCodeError("No such property: %s\n", name);
        compileFail();
        number = "";
    }
    const int n = static_cast<int>(std::strlen(number)) + 1;
    bufferWriteOp(b, SWFACTION_Push);
    // n counts the digits and the null, and one more byte is the item type. For "10" n is 3, the
    // length 4 and the record 7 bytes.
    bufferWriteS16(b, n + 1);
    bufferWriteU8(b, PUSH_STRING);
    bufferWriteHardString(b, number, n);
    return n + 4;
}

int bufferWriteSetProperty(ActionBuffer *b, char *name)
{
    int high = lookupSetProperty(name);
    if (high < 0) {
        lexCodeError("No such property: %s\n", name);
        compileFail();
        high = 0xFFFF;
    }
    bufferWriteOp(b, SWFACTION_Push);
    bufferWriteS16(b, 5);
    bufferWriteU8(b, PUSH_FLOAT);
    // The float goes out low half first, and that half is always 0 here. With the type byte the
    // item takes 5 bytes.
    bufferWriteS16(b, 0);
    bufferWriteS16(b, high);
    return 8;
}

int bufferWriteWTHITProperty(ActionBuffer *b)
{
    bufferWriteOp(b, SWFACTION_Push);
    bufferWriteS16(b, 5);
    bufferWriteU8(b, PUSH_FLOAT);
    bufferWriteS16(b, 0x0000);
    bufferWriteS16(b, 0x4680);
    return 8;
}

// ---------------------------------------------------------------- compilation strings

// Strings of one compilation live in large chunks, all released at its end.
struct ArenaChunk {
    ArenaChunk *next;
    size_t used, size;
    // Declared with one element but allocated with `size` more bytes, so the strings follow the
    // header in the same block.
    char data[1];
};
static ArenaChunk *arena = nullptr;

static char *arenaAlloc(size_t n)
{
    // If the rest of the newest chunk is too small, a new chunk goes in front and that rest stays
    // unused. Chunks never move, so pointers handed out stay valid until compilerReset. Blocks are
    // not aligned and suit characters only.
    if (!arena || arena->size - arena->used < n) {
        const size_t size = n > 65536 ? n : 65536;
        ArenaChunk *c = static_cast<ArenaChunk *>(std::malloc(sizeof(ArenaChunk) + size));
        c->next = arena;
        c->used = 0;
        c->size = size;
        arena = c;
    }
    char *p = arena->data + arena->used;
    arena->used += n;
    return p;
}

// s needs no terminating null; exactly n bytes are read and the null is added.
char *compileStrndup(const char *s, int n)
{
    char *p = arenaAlloc(static_cast<size_t>(n) + 1);
    std::memcpy(p, s, n);
    p[n] = 0;
    return p;
}

char *compileStrdup(const char *s)
{
    return compileStrndup(s, static_cast<int>(std::strlen(s)));
}

char *stringConcat(char *a, char *b)
{
    // With one null argument the other is returned itself and not copied, and two nulls give null.
    if (!b)
        return a;
    if (!a)
        return b;
    const size_t la = std::strlen(a), lb = std::strlen(b);
    char *p = arenaAlloc(la + lb + 1);
    std::memcpy(p, a, la);
    std::memcpy(p + la, b, lb + 1);
    return p;
}

// ---------------------------------------------------------------- assembler labels

struct AsmLabel {
    // The pointer is kept without copying, so the text has to last until asmEnd.
    const char *name;
    int32_t offset; // -1 until the label is defined
};
struct AsmBranch {
    int32_t at;
    // An index instead of a pointer, as the label array may move when it grows.
    int32_t label;
};

static AsmLabel *labels = nullptr;
static int nLabels = 0, maxLabels = 0;
static AsmBranch *branches = nullptr;
static int nBranches = 0, maxBranches = 0;

static int findLabel(const char *name)
{
    for (int i = 0; i < nLabels; i++)
        if (std::strcmp(labels[i].name, name) == 0)
            return i;
    return -1;
}

static int addLabel(const char *name)
{
    if (nLabels == maxLabels) {
        maxLabels = maxLabels ? maxLabels * 2 : 16;
        labels = static_cast<AsmLabel *>(std::realloc(labels, maxLabels * sizeof(AsmLabel)));
    }
    labels[nLabels].name = name;
    labels[nLabels].offset = -1;
    return nLabels++;
}

// Forgets earlier labels and branches but keeps the arrays for reuse. From here to asmEnd the same
// buffer must be used, because the positions are offsets from its start.
void asmBegin(ActionBuffer *)
{
    nLabels = 0;
    nBranches = 0;
}

int bufferBranchTarget(ActionBuffer *b, const char *name)
{
    int i = findLabel(name);
    // A branch may come before its label: the label is then entered as undefined and
    // asmDefineLabel fills in its offset.
    if (i < 0)
        i = addLabel(name);
    if (nBranches == maxBranches) {
        maxBranches = maxBranches ? maxBranches * 2 : 16;
        branches = static_cast<AsmBranch *>(std::realloc(branches, maxBranches * sizeof(AsmBranch)));
    }
    branches[nBranches].at = bufferLength(b);
    branches[nBranches].label = i;
    nBranches++;
    // The index only holds the place; asmEnd overwrites it with the real offset.
    return bufferWriteS16(b, i);
}

void asmDefineLabel(ActionBuffer *b, const char *name)
{
    int i = findLabel(name);
    if (i < 0)
        i = addLabel(name);
    else if (labels[i].offset >= 0)
        compileError("label %s is defined twice", name);
    // After a second definition the later position counts, but the error has already failed the
    // compilation.
    labels[i].offset = bufferLength(b);
}

void asmEnd(ActionBuffer *b)
{
    for (int i = 0; i < nBranches; i++) {
        const AsmLabel &l = labels[branches[i].label];
        if (l.offset < 0) {
            compileError("branch to undefined label %s", l.name);
            continue;
        }
        // Relative to the end of the operand: with the operand at 3 and the label at 20 the offset
        // is 20 - 5 = 15, and a label further up gives a negative one.
        const int offset = l.offset - (branches[i].at + 2);
        if (offset < -32768 || offset > 32767) {
            compileError("branch to label %s is too long (%d bytes)", l.name, offset);
            continue;
        }
        writeU16(b->buffer + branches[i].at, offset);
    }
    nLabels = 0;
    nBranches = 0;
}

// ---------------------------------------------------------------- reset

void compilerReset()
{
    // destroyBuffer unlinks the head, so the list gets shorter each time round until it is empty.
    while (liveBuffers)
        destroyBuffer(liveBuffers);
    clearConstants();
    std::free(ctx_stack);
    ctx_stack = nullptr;
    ctx_count = ctx_len = 0;
    // Frees every string made by compileStrdup, compileStrndup and stringConcat; pointers to them
    // must not be used after this.
    while (arena) {
        ArenaChunk *next = arena->next;
        std::free(arena);
        arena = next;
    }
    std::free(labels);
    std::free(branches);
    labels = nullptr;
    branches = nullptr;
    nLabels = maxLabels = nBranches = maxBranches = 0;
    // The result of a compilation has to be read before the reset, since the flag is lost here.
    // The version, the pool setting and the message printers are kept.
    compileFailed = 0;
    compileErrorAt = nullptr;
}
