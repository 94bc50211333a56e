/*
 * Converts sprites between two forms and uses the second to lift tags out of them. Folded, a
 * sprite is one tag whose data holds the headers and bodies of its inner tags; unfolded, it keeps
 * at most 4 bytes (id and frame count) and the inner tags follow it in the list up to a matching
 * End. The data length alone tells the forms apart, so a sprite already in the wanted form is left
 * as it is. swf_OptimizeTagOrder unfolds the whole movie first and leaves it unfolded.
 */
#include "base/mem.h"
#include "swf/movie.h"
#include "swf/tagnames.h"
#include "swf/tags.h"
#include "swf/tagtools.h"

#include <cstdio>
#include <cstring>

bool swf_IsFolded(const Tag *tag)
{
    return tag->id == TAG_DEFINESPRITE && tag->len > 4;
}

static bool is_unfolded_sprite(const Tag *t)
{
    return t->id == TAG_DEFINESPRITE && t->len <= 4;
}

static void append_header(Tag *sprite, U16 id, U32 len)
{
    U8 head[6];
    swf_SetBlock(sprite, head, swf_SetTagHeader(head, id, len));
}

void swf_FoldSprite(Tag *tag)
{
    if (tag->id != TAG_DEFINESPRITE)
        return;
    if (!tag->len) {
        std::fprintf(stderr, "Error: Sprite has no ID!");
        return;
    }
    if (tag->len > 4)
        return;
    // Read before swf_ClearTag frees the data. A one-byte body supplies the low byte of the id.
    U16 id = static_cast<U16>(tag->data[0] | (tag->len > 1 ? tag->data[1] << 8 : 0));
    swf_ClearTag(tag);

    // Frames of the sprite's own timeline; ShowFrames of nested sprites do
    // not count.
    int frames = 0, level = 1;
    U32 size = 4;
    Tag *t = tag->next;
    for (; t; t = t->next) {
        size += swf_TagHeaderSize(t->id, t->len) + t->len;
        if (t->id == TAG_SHOWFRAME && level == 1)
            frames++;
        if (is_unfolded_sprite(t))
            level++;
        if (t->id == TAG_END && --level == 0)
            break;
    }
    if (!t)
        std::fprintf(stderr, "jalswf error: sprite doesn't end(1)\n");
    // One buffer for the whole body instead of growing it tag by tag.
    tag->memsize = (size & ~127u) + 128;
    tag->data = static_cast<U8 *>(jal_alloc(static_cast<int>(tag->memsize)));
    swf_SetU16(tag, id);
    swf_SetU16(tag, static_cast<U16>(frames));

    level = 1;
    t = tag->next;
    // This pass follows the same nesting as the counting pass, but copies each tag into the sprite
    // and deletes it from the list. The matching End is copied too. Without one, everything up to
    // the end of the list goes into the sprite.
    while (t) {
        append_header(tag, t->id, t->len);
        swf_SetBlock(tag, t->data, static_cast<int>(t->len));
        if (is_unfolded_sprite(t))
            level++;
        if (t->id == TAG_END)
            level--;
        // No movie is passed because these tags stand behind the sprite's own tag, so none of them
        // can be firstTag.
        t = swf_DeleteTag(nullptr, t);
        if (level == 0)
            break;
    }
    if (level)
        std::fprintf(stderr, "jalswf error: sprite doesn't end(2)\n");
}

void swf_FoldAll(Movie *movie)
{
    // Folding an outer sprite takes nested ones along, still unfolded inside its data, so t->next
    // is then the tag after the outer End.
    for (Tag *t = movie->firstTag; t; t = t->next)
        if (t->id == TAG_DEFINESPRITE)
            swf_FoldSprite(t);
}

void swf_UnFoldSprite(Tag *tag)
{
    if (tag->id != TAG_DEFINESPRITE || tag->len <= 4)
        return;
    const U8 *d = tag->data;
    const U32 len = tag->len;
    U16 id = static_cast<U16>(d[0] | d[1] << 8);
    U16 frames = static_cast<U16>(d[2] | d[3] << 8);
    U32 pos = 4;
    int level = 1;
    Tag *last = tag;
    while (level > 0) {
        U16 tid = 0;
        U32 n = 0;
        bool truncated = pos + 2 > len;
        if (!truncated) {
            U16 code = static_cast<U16>(d[pos] | d[pos + 1] << 8);
            pos += 2;
            tid = code >> 6;
            n = code & 63;
            // A nested sprite this short has its inner tags behind it and an End of its own. A
            // longer one carries them in its data and passes here as a single tag.
            if (tid == TAG_DEFINESPRITE && n < 5)
                level++;
            if (n == 63) {
                if (pos + 4 > len) {
                    truncated = true;
                } else {
                    n = d[pos] | d[pos + 1] << 8 | d[pos + 2] << 16 | static_cast<U32>(d[pos + 3]) << 24;
                    pos += 4;
                }
            }
        }
        if (truncated) {
            // The data ends early: close the open levels and stop.
            for (; level > 0; level--)
                last = swf_InsertTag(last, TAG_END);
            break;
        }
        if (tid == TAG_END)
            level--;
        last = swf_InsertTag(last, tid);
        // A length reaching past the data is cut to what is left, which keeps both the copy and
        // pos in bounds.
        if (n > len - pos)
            n = len - pos;
        if (n) {
            last->data = static_cast<U8 *>(jal_alloc(static_cast<int>(n)));
            std::memcpy(last->data, d + pos, n);
            last->len = last->memsize = n;
        }
        pos += n;
    }
    // The data is freed only after the loop because d points into it. The 4 bytes written back
    // mark the sprite as unfolded.
    swf_ClearTag(tag);
    swf_SetU16(tag, id);
    swf_SetU16(tag, frames);
}

void swf_UnFoldAll(Movie *movie)
{
    // The walk goes on into the inserted tags, so a folded sprite inside another is unfolded in
    // its turn.
    for (Tag *t = movie->firstTag; t; t = t->next)
        if (t->id == TAG_DEFINESPRITE)
            swf_UnFoldSprite(t);
}

static void unlink_tag(Tag *t)
{
    if (t->prev)
        t->prev->next = t->next;
    if (t->next)
        t->next->prev = t->prev;
    t->prev = t->next = nullptr;
}

static void link_before(Movie *movie, Tag *t, Tag *before)
{
    t->next = before;
    t->prev = before->prev;
    if (before->prev)
        before->prev->next = t;
    before->prev = t;
    if (movie->firstTag == before)
        movie->firstTag = t;
}

void swf_OptimizeTagOrder(Movie *movie)
{
    swf_UnFoldAll(movie);
    // Each pass lifts nested sprites by one level, so a list needs at most
    // one pass per sprite. A sprite without its End leaves the nesting
    // undefined: passes could then move the same tags back and forth, so
    // such a list gets one pass only.
    int passes = 1;
    for (Tag *t = movie->firstTag; t; t = t->next)
        passes += t->id == TAG_DEFINESPRITE;
    bool moved;
    int level;
    do {
        moved = false;
        level = 0;
        Tag *sprite = nullptr;
        Tag *next;
        for (Tag *t = movie->firstTag; t; t = next) {
            next = t->next;
            if (t->id == TAG_DEFINESPRITE) {
                if (t->len > 4)
                    std::fprintf(stderr, "libjalswf error - internal error in OptimizeTagOrder/UnfoldAll\n");
                if (++level == 1) {
                    sprite = t;
                    continue;
                }
            }
            // At level 1 only tags that may not stand in a sprite move out; deeper down every tag
            // moves, the nested sprite's own tag and End included. Each lands directly before the
            // outer sprite, which keeps their order: with sprites A and B, the list A, B, x, End,
            // End becomes B, x, End, A, End.
            if (level > 0 && (level > 1 || !swf_isAllowedSpriteTag(t))) {
                unlink_tag(t);
                link_before(movie, t, sprite);
                moved = true;
            }
            if (t->id == TAG_END)
                level--;
        }
    } while (moved && level <= 0 && --passes > 0);
}
