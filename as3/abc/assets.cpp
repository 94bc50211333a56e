/*
 * Turns a movie's tags into assets and back into a list of tags with new ids. Parsing makes an
 * asset for each defined character first, then attaches tags and their references, so a tag may
 * refer to a character defined further on. Classes take their asset by full name and borrow it,
 * which ties c->asset to the life of the resolver. Writing recurses into dependencies before
 * linking a tag, patches the ids inside the tag data in place and moves the tags out of the list
 * they were in.
 */
#include "as3/abc/assets.h"

#include <string>
#include <vector>

#include "base/mem.h"
#include "swf/tagnames.h"
#include "swf/tags.h"
#include "swf/tagtools.h"

namespace
{

constexpr int max_ids = 65536;

Asset *new_asset()
{
    return static_cast<Asset *>(jal_calloc(sizeof(Asset)));
}

// Reads the id low byte first: the bytes 34 12 give 0x1234. The caller must have checked that both
// bytes lie inside the data.
U16 id_at(Tag *tag, int position)
{
    return static_cast<U16>(tag->data[position] | (tag->data[position + 1] << 8));
}

AssetTag *asset_tag(AssetResolver *r, Tag *tag)
{
    AssetTag *at = static_cast<AssetTag *>(jal_calloc(sizeof(AssetTag)));
    at->tag = tag;
    int n = swf_GetNumUsedIDs(tag);
    if (n <= 0)
        return at;
    std::vector<int> offsets(static_cast<size_t>(n));
    swf_GetUsedIDs(tag, offsets.data());
    // Room for all n offsets, though count ends up smaller when some are skipped; readers must go
    // by count.
    at->dependencies =
        static_cast<AssetDependency *>(jal_calloc(n * static_cast<int>(sizeof(AssetDependency))));
    for (int i = 0; i < n; i++) {
        int pos = offsets[static_cast<size_t>(i)];
        // An id needs two bytes inside the data. A skipped offset leaves count alone, so the kept
        // entries stay packed from index 0.
        if (pos < 0 || pos + 2 > static_cast<int>(tag->len))
            continue;
        U16 id = id_at(tag, pos);
        at->dependencies[at->count].position = pos;
        at->dependencies[at->count].asset = r->ids[id];
        if (!r->ids[id])
            std::fprintf(stderr, "Error: ID %d referenced, but not defined\n", id);
        at->count++;
    }
    return at;
}

// Moves a tag out of its list and behind `after` (or alone).
void link_behind(Tag *tag, Tag *after)
{
    if (tag->prev)
        tag->prev->next = tag->next;
    if (tag->next)
        tag->next->prev = tag->prev;
    tag->prev = after;
    tag->next = after ? after->next : nullptr;
    if (after) {
        if (after->next)
            after->next->prev = tag;
        after->next = tag;
    }
}

void dump(FILE *fo, Asset *asset, const std::string &prefix, std::vector<Asset *> &path)
{
    // path holds the chain of assets now being printed, so a circular reference ends here, while
    // an asset shared by two others is printed under both.
    for (Asset *a : path)
        if (a == asset)
            return;
    path.push_back(asset);
    for (AssetTag *t : list_items<AssetTag>(asset->tags)) {
        const char *name = swf_TagGetName(t->tag);
        std::fprintf(fo, "%s[tag] %s defines ID %d\n", prefix.c_str(), name ? name : "?",
                     swf_GetDefineID(t->tag));
        for (int i = 0; i < t->count; i++)
            if (t->dependencies[i].asset)
                dump(fo, t->dependencies[i].asset, prefix + "    ", path);
    }
    path.pop_back();
}

} // namespace

AssetResolver *swf_ParseAssets(Movie *movie)
{
    AssetResolver *r = static_cast<AssetResolver *>(jal_calloc(sizeof(AssetResolver)));
    r->ids = static_cast<Asset **>(jal_calloc(max_ids * static_cast<int>(sizeof(Asset *))));
    r->classes = dict_new();
    for (Tag *t = movie->firstTag; t; t = t->next)
        if (swf_isDefiningTag(t)) {
            U16 id = swf_GetDefineID(t);
            if (!r->ids[id])
                r->ids[id] = new_asset();
        }
    for (Tag *t = movie->firstTag; t; t = t->next) {
        if (swf_isDefiningTag(t) || swf_isPseudoDefiningTag(t)) {
            // A pseudo-defining tag may name a character that has no definition and is then left
            // out; for a defining tag the first pass has made the asset.
            Asset *a = r->ids[swf_GetDefineID(t)];
            jal_check(a || !swf_isDefiningTag(t));
            if (a)
                list_append_(&a->tags, asset_tag(r, t));
        } else if (t->id == TAG_SYMBOLCLASS) {
            swf_SetTagPos(t, 0);
            int n = swf_GetU16(t);
            for (int i = 0; i < n; i++) {
                U16 id = swf_GetU16(t);
                const char *name = swf_GetString(t);
                // Id 0 stands for the main timeline, which is no character and has no asset.
                if (!id)
                    continue;
                if (!r->ids[id]) {
                    std::fprintf(stderr, "Error: ID %d referenced, but not defined.\n", id);
                    continue;
                }
                dict_put(r->classes, name, r->ids[id]);
            }
            swf_SetTagPos(t, 0);
        }
    }
    return r;
}

void swf_FreeAssets(AssetResolver *r)
{
    if (!r)
        return;
    for (int i = 0; i < max_ids; i++) {
        Asset *a = r->ids[i];
        if (!a)
            continue;
        for (AssetTag *t : list_items<AssetTag>(a->tags)) {
            jal_free(t->dependencies);
            jal_free(t);
        }
        list_free_(&a->tags);
        jal_free(a);
    }
    jal_free(r->ids);
    dict_destroy(r->classes);
    jal_free(r);
}

void swf_ResolveAssets(AssetResolver *r, AbcFile *file)
{
    for (int i = 0; i < file->classes->num; i++) {
        AbcClass *c = static_cast<AbcClass *>(array_getvalue(file->classes, i));
        char *name = abc_class_fullname(c);
        if (Asset *a = static_cast<Asset *>(dict_lookup(r->classes, name)))
            c->asset = a;
        jal_free(name);
    }
}

void swf_WriteABCSymbols(Tag *tag, AbcFile *file)
{
    // Collected first because the number of entries has to be written ahead of them.
    std::vector<AbcClass *> bound;
    for (int i = 0; i < file->classes->num; i++) {
        AbcClass *c = static_cast<AbcClass *>(array_getvalue(file->classes, i));
        if (c->asset && c->asset->tags)
            bound.push_back(c);
    }
    swf_SetU16(tag, static_cast<U16>(bound.size()));
    for (AbcClass *c : bound) {
        // The id is read from the defining tag, so after swf_WriteAsset it is the fresh one.
        AssetTag *first = static_cast<AssetTag *>(c->asset->tags->entry);
        swf_SetU16(tag, swf_GetDefineID(first->tag));
        char *name = abc_class_fullname(c);
        swf_SetString(tag, name);
        jal_free(name);
    }
}

void swf_DumpAsset(FILE *fo, Asset *asset, const char *prefix)
{
    std::vector<Asset *> path;
    dump(fo, asset, prefix ? prefix : "", path);
}

void assetwriter_init(AssetWriter *w)
{
    w->written = dict_new2(&ptr_type);
    w->next_id = 1;
    w->last = nullptr;
    w->first = nullptr;
}

void assetwriter_free(AssetWriter *w)
{
    dict_destroy(w->written);
    w->written = nullptr;
}

void swf_WriteAsset(AssetWriter *w, Asset *asset)
{
    if (!asset || dict_contains(w->written, asset))
        return;
    // Entered before the dependencies are followed, so that assets referring to each other don't
    // recurse forever.
    dict_put(w->written, asset, asset);
    // The number is also taken before the recursion, so a circular reference finds it already set.
    // If A refers to B, A gets id 1 and B id 2, yet B's tags are linked before A's.
    asset->id = static_cast<U16>(w->next_id++);
    for (AssetTag *t : list_items<AssetTag>(asset->tags)) {
        for (int i = 0; i < t->count; i++) {
            Asset *dep = t->dependencies[i].asset;
            // A character the movie did not define is left as it is.
            if (!dep)
                continue;
            swf_WriteAsset(w, dep);
            int pos = t->dependencies[i].position;
            t->tag->data[pos] = static_cast<U8>(dep->id & 0xff);
            t->tag->data[pos + 1] = static_cast<U8>(dep->id >> 8);
        }
        swf_SetDefineID(t->tag, asset->id);
        // For the very first tag w->last is null, which leaves the tag alone as the start of a new
        // list.
        link_behind(t->tag, w->last);
        if (!w->first)
            w->first = t->tag;
        w->last = t->tag;
    }
}
