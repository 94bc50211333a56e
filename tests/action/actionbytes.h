// Builds expected action bytes from the published SWF action record format,
// independently of the compiler, and runs the compiler with captured messages.
#ifndef TESTS_ACTION_ACTIONBYTES_H
#define TESTS_ACTION_ACTIONBYTES_H

#include "action/jalaction.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace ab
{

using Bytes = std::vector<uint8_t>;

// Action codes of the SWF format.
enum : uint8_t {
    // Every code in this list is below 0x80, which in SWF means an action of one byte with no
    // length or operand, so op() can write it as it stands. Actions from 0x80 up carry a length
    // and operand. They are not listed here; the helpers below pass their codes to rec() as
    // literals.
    NextFrame = 0x04,
    PrevFrame = 0x05,
    Play = 0x06,
    Stop = 0x07,
    ToggleQuality = 0x08,
    StopSounds = 0x09,
    Add = 0x0A,
    Subtract = 0x0B,
    Multiply = 0x0C,
    Divide = 0x0D,
    Equals = 0x0E,
    Less = 0x0F,
    And = 0x10,
    Or = 0x11,
    Not = 0x12,
    StringEquals = 0x13,
    StringLength = 0x14,
    StringExtract = 0x15,
    Pop = 0x17,
    ToInteger = 0x18,
    GetVariable = 0x1C,
    SetVariable = 0x1D,
    SetTarget2 = 0x20,
    StringAdd = 0x21,
    GetProperty = 0x22,
    SetProperty = 0x23,
    CloneSprite = 0x24,
    RemoveSprite = 0x25,
    Trace = 0x26,
    StartDrag = 0x27,
    EndDrag = 0x28,
    StringLess = 0x29,
    RandomNumber = 0x30,
    MBStringLength = 0x31,
    CharToAscii = 0x32,
    AsciiToChar = 0x33,
    GetTime = 0x34,
    MBStringExtract = 0x35,
    MBCharToAscii = 0x36,
    MBAsciiToChar = 0x37,
    Delete = 0x3A,
    Delete2 = 0x3B,
    DefineLocal = 0x3C,
    CallFunction = 0x3D,
    Return = 0x3E,
    Modulo = 0x3F,
    NewObject = 0x40,
    DefineLocal2 = 0x41,
    InitArray = 0x42,
    InitObject = 0x43,
    TypeOf = 0x44,
    TargetPath = 0x45,
    Enumerate = 0x46,
    Add2 = 0x47,
    Less2 = 0x48,
    Equals2 = 0x49,
    PushDuplicate = 0x4C,
    StackSwap = 0x4D,
    GetMember = 0x4E,
    SetMember = 0x4F,
    Increment = 0x50,
    Decrement = 0x51,
    CallMethod = 0x52,
    NewMethod = 0x53,
    InstanceOf = 0x54,
    Enumerate2 = 0x55,
    BitAnd = 0x60,
    BitOr = 0x61,
    BitXor = 0x62,
    BitLShift = 0x63,
    BitRShift = 0x64,
    BitURShift = 0x65,
    StrictEquals = 0x66,
};

// Low byte first. A negative offset comes out in two's complement, so -20 is written as EC FF.
// Bits above the sixteenth are dropped without notice.
inline void put16(Bytes &b, int v)
{
    b.push_back(static_cast<uint8_t>(v & 0xff));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

// Low byte first as well: 0x12345678 becomes 78 56 34 12.
inline void put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The closing zero is part of the format, so "a" takes two bytes, 61 00, and counts as two in any
// length built from it.
inline void putString(Bytes &b, const std::string &s)
{
    for (char c : s)
        b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
}

// One pushed value: type byte and data.
struct Item {
    // The type byte comes first. push() joins items with no separator, so each must already be
    // complete.
    Bytes b;
};
inline Item S(const std::string &s)
{
    Item i{{0}};
    putString(i.b, s);
    return i;
}
// A pool index has two encodings: type 8 with one byte, type 9 with two. Index 255 gives 08 FF and
// index 256 gives 09 00 01.
inline Item C(int index)
{
    Item i;
    if (index < 256) {
        i.b = {8, static_cast<uint8_t>(index)};
    } else {
        i.b = {9};
        put16(i.b, index);
    }
    return i;
}
inline Item I(int32_t v)
{
    // The inner braces make a byte list holding the single value 7, the integer type, not a vector
    // of seven zeros. The other item helpers rely on the same reading.
    Item i{{7}};
    put32(i.b, static_cast<uint32_t>(v));
    return i;
}
// The format stores the high half of the double first, though each half is low byte first. 2.5 is
// 0x4004000000000000, so the item is 06 00 00 04 40 00 00 00 00.
inline Item D(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    Item i{{6}};
    put32(i.b, static_cast<uint32_t>(bits >> 32));
    put32(i.b, static_cast<uint32_t>(bits));
    return i;
}
inline Item B(bool v)
{
    return Item{{5, static_cast<uint8_t>(v)}};
}
inline Item N()
{
    return Item{{2}};
}
inline Item U()
{
    return Item{{3}};
}
inline Item R(int r)
{
    return Item{{4, static_cast<uint8_t>(r)}};
}
// Takes the upper 16 bits of a 32-bit float and writes zeros for the lower ones, enough for small
// whole numbers. 6.0 is 0x40C00000, so F(0x40C0) gives 01 00 00 C0 40.
inline Item F(uint16_t high)
{
    Item i{{1, 0, 0}};
    put16(i.b, high);
    return i;
}

// A record with an operand.
inline Bytes rec(uint8_t code, const Bytes &operand)
{
    // The length counts the operand alone, not the three bytes of code and length before it.
    Bytes b{code};
    put16(b, static_cast<int>(operand.size()));
    b.insert(b.end(), operand.begin(), operand.end());
    return b;
}

// Items go on the stack from left to right, so the last one ends on top. push({I(1), I(2)}) is 96
// 0A 00 and then two items of five bytes.
inline Bytes push(std::initializer_list<Item> items)
{
    Bytes operand;
    for (const Item &i : items)
        operand.insert(operand.end(), i.b.begin(), i.b.end());
    return rec(0x96, operand);
}

inline Bytes op(uint8_t code)
{
    return Bytes{code};
}

// The player counts the offset from the end of this five-byte record, so 0 falls through to the
// next action and -5 would jump to the branch itself.
inline Bytes branch(uint8_t code, int offset)
{
    Bytes operand;
    put16(operand, offset);
    return rec(code, operand);
}
inline Bytes jump(int offset)
{
    return branch(0x99, offset);
}
inline Bytes iff(int offset)
{
    return branch(0x9D, offset);
}
inline Bytes storeRegister(int r)
{
    return rec(0x87, {static_cast<uint8_t>(r)});
}
inline Bytes getUrl2(int method)
{
    return rec(0x9A, {static_cast<uint8_t>(method)});
}

inline Bytes strings(std::initializer_list<std::string> list)
{
    Bytes b;
    for (const auto &s : list)
        putString(b, s);
    return b;
}

inline Bytes pool(std::initializer_list<std::string> entries)
{
    Bytes operand;
    // The entry count precedes the strings and belongs to the operand: pool({"q"}) is 88 04 00 01
    // 00 71 00.
    put16(operand, static_cast<int>(entries.size()));
    Bytes s = strings(entries);
    operand.insert(operand.end(), s.begin(), s.end());
    return rec(0x88, operand);
}

inline Bytes defineFunction(const std::string &name, std::initializer_list<std::string> params,
                            const Bytes &body)
{
    Bytes operand;
    putString(operand, name);
    put16(operand, static_cast<int>(params.size()));
    Bytes p = strings(params);
    operand.insert(operand.end(), p.begin(), p.end());
    // The size of the body is the last field of the operand, but the body itself follows the
    // record and is not in the record's length. That is why it is appended only after rec() has
    // measured the operand.
    put16(operand, static_cast<int>(body.size()));
    Bytes b = rec(0x9B, operand);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes &p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

inline std::string hex(const Bytes &b)
{
    std::string s;
    // Two digits and the terminator need three of these four bytes.
    char t[4];
    for (size_t i = 0; i < b.size(); i++) {
        std::snprintf(t, sizeof t, "%02x", b[i]);
        if (i)
            s += ' ';
        s += t;
    }
    return s;
}

// Messages the compiler reported through its hooks.
inline std::string &errors()
{
    static std::string text;
    return text;
}
inline std::string &warnings()
{
    static std::string text;
    return text;
}

// The 0 tells the compiler that the arguments arrive as a va_list, so it checks just the format
// string here.
__attribute__((format(printf, 2, 0))) inline void appendMessage(std::string &to, const char *format,
                                                                va_list ap)
{
    static char buf[65536];
    // Output past the buffer is cut to 65535 characters. The buffer is static and shared, so two
    // calls must not overlap.
    std::vsnprintf(buf, sizeof buf, format, ap);
    to += buf;
}
__attribute__((format(printf, 1, 2))) inline void captureError(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    appendMessage(errors(), format, ap);
    va_end(ap);
}
__attribute__((format(printf, 1, 2))) inline void captureWarning(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    appendMessage(warnings(), format, ap);
    va_end(ap);
}

struct Result {
    bool ok = false;
    Bytes bytes;
    std::string errors;
    std::string warnings;
};

inline Result compile(const std::string &source, int version)
{
    // The hooks are set on every call because some tests put other values in them. Texts left from
    // an earlier compilation are cleared before the compiler runs.
    SWF_error = captureError;
    SWF_warn = captureWarning;
    errors().clear();
    warnings().clear();
    unsigned char *out = nullptr;
    int len = -1;
    Result r;
    // Only a return value of 1 counts as success.
    r.ok = compileSWFActionCode(source.c_str(), version, &out, &len) == 1;
    if (out)
        r.bytes.assign(out, out + len);
    // The output buffer belongs to the caller. If it is still null, the bytes stay empty and
    // free() does nothing.
    std::free(out);
    // Copied, because the next call clears the shared text.
    r.errors = errors();
    r.warnings = warnings();
    return r;
}

// The source compiles for the version to the expected bytes, without a
// message.
inline void expectBytes(const char *source, int version, const Bytes &expected)
{
    Result r = compile(source, version);
    // A failed ASSERT leaves this helper, not the test that called it, so that test goes on with
    // its next statement.
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(hex(r.bytes), hex(expected)) << source;
    EXPECT_EQ(r.errors, "");
}

// Names parameterised cases by their `name` field.
struct CaseName {
    // A template, so any parameter struct with a `name` will do. GoogleTest requires the names to
    // be unique within a suite.
    template <class P> std::string operator()(const testing::TestParamInfo<P> &info) const
    {
        return info.param.name;
    }
};

} // namespace ab

#endif
