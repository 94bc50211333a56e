// Renumbering characters, joining tag lists and merging duplicates.
#include "swf/tagnames.h"
#include "swf/tags.h"
#include "swf/tagtools.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

static U16 u16_at(const Tag *t, int off)
{
    return static_cast<U16>(t->data[off] | t->data[off + 1] << 8);
}

static void set_u16_at(Tag *t, int off, U16 v)
{
    t->data[off] = static_cast<U8>(v);
    t->data[off + 1] = static_cast<U8>(v >> 8);
}

static std::vector<int> used_ids(Tag *t)
{
    std::vector<int> offsets(static_cast<size_t>(swf_GetNumUsedIDs(t)));
    if (!offsets.empty())
        swf_GetUsedIDs(t, offsets.data());
    return offsets;
}

// A table indexed by id (or slot), every byte set to the given value.
template <class T> static std::unique_ptr<T[]> table(size_t n, int byte)
{
    std::unique_ptr<T[]> t(new T[n]);
    std::memset(t.get(), byte, n * sizeof(T));
    return t;
}

static const char *name_of(const Tag *t)
{
    const char *name = swf_TagGetName(t);
    return name ? name : "UNKNOWN";
}

namespace
{

// Hands out the ids that are free in a used-id map, in rising order.
struct IdAllocator {
    U8 *used;
    int cursor = 0;

    int next()
    {
        for (int id = cursor + 1; id <= 0xFFFF; id++)
            if (!used[id]) {
                cursor = id;
                used[id] = 1;
                return id;
            }
        std::fprintf(stderr, "swf_Relocate: Couldn't relocate: Out of IDs\n");
        return -1;
    }
};

} // namespace

// The ids an ImportAssets tag gives its entries are ids the movie defines:
// the imported characters.
static bool imports(const Tag *t)
{
    return t->id == TAG_IMPORTASSETS || t->id == TAG_IMPORTASSETS2;
}

int swf_Relocate(Movie *movie, U8 *used)
{
    auto map = table<int>(65536, 0xFF); // -1: not mapped
    IdAllocator ids{used};
    int result = 1;
    // The id a definition of old takes: its own while it is free, else a
    // free one (the same for every definition of old); -1 when none is left.
    auto define = [&](int old) {
        int id = old;
        if (used[old]) {
            if (map[old] <= 0) {
                if ((id = ids.next()) < 0)
                    return -1;
            } else {
                id = map[old];
            }
        }
        used[id] = 1;
        map[old] = id;
        return id;
    };
    for (Tag *t = movie->firstTag; t; t = t->next) {
        if (swf_isDefiningTag(t) && t->len >= 2) {
            int id = define(swf_GetDefineID(t));
            if (id < 0)
                return 0;
            swf_SetDefineID(t, static_cast<U16>(id));
        }
        if (imports(t)) {
            for (int off : used_ids(t)) {
                int id = define(u16_at(t, off));
                if (id < 0)
                    return 0;
                set_u16_at(t, off, static_cast<U16>(id));
            }
            continue;
        }
        for (int off : used_ids(t)) {
            int id = u16_at(t, off);
            if (map[id] >= 0) {
                set_u16_at(t, off, static_cast<U16>(map[id]));
            } else if (id == 0 && used[0]) {
                int n = ids.next();
                if (n < 0)
                    return 0;
                map[0] = n;
                set_u16_at(t, off, static_cast<U16>(n));
            } else if (used[id]) {
                std::fprintf(stderr, "warning: Mapping id (%d) never encountered before in %s\n", id,
                             name_of(t));
                int n = ids.next();
                if (n < 0)
                    return 0;
                map[id] = n;
                set_u16_at(t, off, static_cast<U16>(n));
                result = 0;
            }
        }
    }
    return result;
}

void swf_Relocate2(Movie *movie, const int *map)
{
    for (Tag *t = movie->firstTag; t; t = t->next) {
        if (swf_isDefiningTag(t) && t->len >= 2) {
            int id = swf_GetDefineID(t);
            if (map[id] >= 0)
                swf_SetDefineID(t, static_cast<U16>(map[id]));
        }
        for (int off : used_ids(t)) {
            int id = u16_at(t, off);
            if (map[id] >= 0)
                set_u16_at(t, off, static_cast<U16>(map[id]));
        }
    }
}

Tag *swf_Concatenate(Tag *list1, Tag *list2)
{
    Movie m1{}, m2{};
    m1.firstTag = list1;
    m2.firstTag = list2;
    swf_FoldAll(&m1);
    swf_FoldAll(&m2);

    auto used = table<U8>(65536, 0);
    auto depths = table<U8>(65536, 0);
    Tag *last = nullptr;
    for (Tag *t = list1; t; t = t->next) {
        last = t;
        if (swf_isDefiningTag(t) && t->len >= 2)
            used[swf_GetDefineID(t)] = 1;
        if (imports(t))
            for (int off : used_ids(t))
                used[u16_at(t, off)] = 1;
        int depth = swf_GetDepth(t);
        if (depth < 0)
            continue;
        if (swf_isPlaceTag(t))
            depths[depth] = 1;
        else if (t->id == TAG_REMOVEOBJECT || t->id == TAG_REMOVEOBJECT2)
            depths[depth] = 0;
    }
    swf_Relocate(&m2, used.get());
    swf_RelocateDepth(&m2, depths.get());
    if (!last)
        return list2;
    last->next = list2;
    if (list2)
        list2->prev = last;
    return list1;
}

static U32 body_hash(const Tag *t)
{
    U32 h = 0x6B973E5A;
    for (U32 i = 2; i < t->len; i++)
        h = (h >> 8) + h * 0xEFBC35A5u * (i + 1) * t->data[i];
    return h & 0x7FFFFFFF;
}

static bool same_body(const Tag *a, const Tag *b)
{
    if (a->id != b->id || a->len != b->len)
        return false;
    for (U32 i = 2; i < a->len; i++)
        if (a->data[i] != b->data[i])
            return false;
    return true;
}

void swf_Optimize(Movie *movie)
{
    const U32 kSlots = 131072;
    auto unmergeable = table<U8>(65536, 0);
    auto remap = table<int>(65536, 0xFF); // -1: the id stays
    auto slots = table<Tag *>(kSlots, 0);

    swf_FoldAll(movie);

    // Characters that other tags describe further (fonts with font info,
    // buttons with sounds, sprites with init actions, ...), characters bound
    // to a class, and sprites exported under a name (which a script may bind
    // to a class of its own) keep their identity. Other exported characters
    // merge, their names then naming the one kept.
    auto sprites = table<U8>(65536, 0);
    for (Tag *t = movie->firstTag; t; t = t->next)
        if (t->id == TAG_DEFINESPRITE && t->len >= 2)
            sprites[swf_GetDefineID(t)] = 1;
    for (Tag *t = movie->firstTag; t; t = t->next) {
        if (swf_isPseudoDefiningTag(t) && t->id != TAG_NAMECHARACTER && t->len >= 2)
            unmergeable[swf_GetDefineID(t)] = 1;
        if (t->id == TAG_SYMBOLCLASS || t->id == TAG_EXPORTASSETS)
            for (int off : used_ids(t)) {
                int id = u16_at(t, off);
                if (t->id == TAG_SYMBOLCLASS || sprites[id])
                    unmergeable[id] = 1;
            }
    }

    Tag *next;
    for (Tag *t = movie->firstTag; t; t = next) {
        next = t->next;
        for (int off : used_ids(t)) {
            int to = remap[u16_at(t, off)];
            if (to >= 0)
                set_u16_at(t, off, static_cast<U16>(to));
        }
        if (!swf_isDefiningTag(t) || t->len < 2)
            continue;
        U16 id = swf_GetDefineID(t);
        U32 h = body_hash(t) % kSlots;
        bool merge = !unmergeable[id];
        for (U32 probes = 0; probes < kSlots; probes++, h = (h + 1) % kSlots) {
            Tag *stored = slots[h];
            if (!stored) {
                slots[h] = t;
                break;
            }
            // A described character is neither merged away nor made to
            // stand in for a plain one.
            if (merge && !unmergeable[swf_GetDefineID(stored)] && same_body(stored, t)) {
                remap[id] = swf_GetDefineID(stored);
                swf_DeleteTag(movie, t);
                break;
            }
        }
    }
}
