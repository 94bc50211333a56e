#ifndef TESTS_SWF_SWFTEST_H
#define TESTS_SWF_SWFTEST_H

// Small helpers for the SWF library tests: tags built from literal bytes,
// expected bytes spelled out as bit fields, and a list of tags as ids.

#include "swf/jalswf.h"

#include "base/mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

// Record comparisons for the assertions (the records have no operators of
// their own).
inline bool operator==(const Rect &a, const Rect &b)
{
    return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}
inline bool operator==(const Matrix &a, const Matrix &b)
{
    return a.sx == b.sx && a.r1 == b.r1 && a.tx == b.tx && a.r0 == b.r0 && a.sy == b.sy && a.ty == b.ty;
}
inline bool operator==(const CXForm &a, const CXForm &b)
{
    return a.a0 == b.a0 && a.a1 == b.a1 && a.r0 == b.r0 && a.r1 == b.r1 && a.g0 == b.g0 && a.g1 == b.g1 &&
           a.b0 == b.b0 && a.b1 == b.b1;
}
inline std::ostream &operator<<(std::ostream &os, const Rect &r)
{
    return os << "{" << r.xmin << "," << r.ymin << "," << r.xmax << "," << r.ymax << "}";
}
inline std::ostream &operator<<(std::ostream &os, const Matrix &m)
{
    return os << "[" << m.sx << " " << m.r1 << " " << m.tx << " / " << m.r0 << " " << m.sy << " " << m.ty
              << "]";
}

namespace swftest
{

using Bytes = std::vector<uint8_t>;

// What the library prints, captured by the tests that check it.
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Little-endian integers as the format stores them.
inline Bytes u16(int v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
inline Bytes u32(U32 v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline Bytes tag_bytes(const Tag *t)
{
    return t->len ? Bytes(t->data, t->data + t->len) : Bytes();
}

// A tag holding the given bytes, not linked into any list.
inline Tag *make_tag(U16 id, const Bytes &data = {})
{
    Tag *t = swf_InsertTag(nullptr, id);
    swf_SetBlock(t, data.data(), static_cast<int>(data.size()));
    return t;
}

inline void free_tag(Tag *t)
{
    Movie m{};
    m.firstTag = t;
    swf_DeleteTag(&m, t);
}

// The bytes that write(t) puts into a fresh tag of the given id.
template <typename F> Bytes written_in(U16 id, F write)
{
    Tag *t = make_tag(id);
    write(t);
    Bytes out = tag_bytes(t);
    free_tag(t);
    return out;
}

// A zero-filled filter record of the type, freed with swf_DeleteFilter.
template <typename T> T *make_filter(U8 type)
{
    T *f = static_cast<T *>(jal_calloc(sizeof(T)));
    f->type = type;
    return f;
}

// Expected output written as fields: "0110" adds four bits, and
// field(v, n) adds the low n bits of v. The result is padded with 0 bits.
class BitString
{
  public:
    BitString &raw(const std::string &s)
    {
        for (char c : s)
            if (c == '0' || c == '1')
                bits_.push_back(c == '1');
        return *this;
    }
    BitString &field(int64_t v, int n)
    {
        for (int i = n - 1; i >= 0; i--)
            bits_.push_back(i < 64 ? (v >> i) & 1 : v < 0);
        return *this;
    }
    BitString &align()
    {
        while (bits_.size() % 8)
            bits_.push_back(false);
        return *this;
    }
    BitString &byte(int v) { return align().field(v, 8); }
    BitString &u16(int v) { return byte(v & 255).byte((v >> 8) & 255); }
    Bytes bytes() const
    {
        Bytes out((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); i++)
            if (bits_[i])
                out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        return out;
    }
    size_t size() const { return bits_.size(); }

  private:
    std::vector<bool> bits_;
};

inline Bytes cat_bytes(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The ids of a tag list, in order.
inline std::vector<int> ids(const Tag *t)
{
    std::vector<int> out;
    for (; t; t = t->next)
        out.push_back(t->id);
    return out;
}

// Appends tags with the given ids and contents to a movie's list.
struct ListBuilder {
    Movie *movie;
    Tag *last = nullptr;
    explicit ListBuilder(Movie *m) : movie(m)
    {
        for (last = m->firstTag; last && last->next; last = last->next) {
        }
    }
    Tag *add(U16 id, const Bytes &data = {})
    {
        last = swf_InsertTag(last, id);
        swf_SetBlock(last, data.data(), static_cast<int>(data.size()));
        if (!movie->firstTag)
            movie->firstTag = last;
        return last;
    }
};

} // namespace swftest

#endif
