// Lossless bitmap bodies, alpha handling, and the operations that choose
// between the JPEG and the lossless forms of an image.
#include "swf/bitmaps.h"

#include "base/mem.h"
#include "swf/bitmaps_internal.h"
#include "swf/deflate_internal.h"
#include "swf/tagnames.h"
#include "swf/tags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// Gives zero for an empty or negative size, so a loop bounded by it never touches the buffer. Both
// sides are widened before the multiplication, which would otherwise run in int.
static size_t pixel_count(int width, int height)
{
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

int swf_ImageHasAlpha(RGBA *pixels, int width, int height)
{
    size_t n = pixel_count(width, height);
    int hasalpha = 0;
    for (size_t i = 0; i < n; i++) {
        U8 a = pixels[i].a;
        // One translucent pixel settles the answer, so the scan stops here; 0 and 1 are known only
        // after the last pixel. An alpha of 3 still counts as clear and 252 as opaque.
        if (a >= 4 && a < 252)
            return 2;
        if (a < 4)
            hasalpha = 1;
    }
    return hasalpha;
}

void swf_PreMultiplyAlpha(RGBA *pixels, int width, int height)
{
    size_t n = pixel_count(width, height);
    for (size_t i = 0; i < n; i++) {
        RGBA &p = pixels[i];
        // The product is formed in int and the division rounds down: 200 at alpha 128 gives 25600
        // / 255 = 100. Alpha itself stays, so a second call on the same buffer would darken the
        // colours again.
        p.r = static_cast<U8>(p.r * p.a / 255);
        p.g = static_cast<U8>(p.g * p.a / 255);
        p.b = static_cast<U8>(p.b * p.a / 255);
    }
}

// ---------------------------------------------------------------------------
// zlib output into a tag

// Runs deflate over the pending input (and, with finish, to the end of the
// stream), appending every produced byte to the tag. Gives the zlib error,
// or Z_OK.
static int deflate_into(Tag *tag, z_stream *zs, int finish)
{
    std::vector<U8> out(32768);
    for (;;) {
        zs->next_out = out.data();
        zs->avail_out = static_cast<uInt>(out.size());
        int ret = deflate(zs, finish ? Z_FINISH : Z_NO_FLUSH);
        int produced = static_cast<int>(out.size() - zs->avail_out);
        if (ret != Z_OK && ret != Z_STREAM_END && !(ret == Z_BUF_ERROR && produced))
            return ret;
        swf_SetBlock(tag, out.data(), produced);
        if (finish) {
            // While finishing, Z_OK means that the buffer filled up before the trailer was out, so
            // the loop goes on until zlib reports the end of the stream.
            if (ret == Z_STREAM_END)
                return Z_OK;
        } else if (zs->avail_in == 0 && zs->avail_out != 0) {
            // All input is taken and deflate left room in the buffer, so it has no more output to
            // give for now. Bytes it still holds back come out with a later call, at the latest
            // with finish.
            return Z_OK;
        }
    }
}

int JALSWF_deflate_wraper(Tag *tag, z_stream *zs, int finish)
{
    int ret = deflate_into(tag, zs, finish);
    if (ret != Z_OK)
        std::fprintf(stderr, "jalswf: zlib compression error (%i)\n", ret);
    return ret;
}

// The largest block the allocator takes.
const size_t kTagLimit = 0x7FFFFF00;

// Appends the pixels of a lossless body, compressed in one call straight
// into the tag, which grows by as much as the compressor may need and gives
// back what it did not use. 0, or -3 when the tag cannot take them.
static int deflate_pixels(Tag *tag, const U8 *data, size_t n)
{
    size_t room = deflate_bound(n);
    // Written as a subtraction so that a huge bound cannot wrap the sum. It also keeps the size
    // computed below within an int: at the limit, 0x7FFFFF00 becomes 0x7FFFFF80.
    if (room > kTagLimit - tag->len)
        return -3;
    U32 len = tag->len;
    U32 size = ((len + static_cast<U32>(room)) & ~127u) + 128;
    tag->data = static_cast<U8 *>(jal_realloc(tag->data, static_cast<int>(size)));
    tag->memsize = size;
    // Output starts behind len, so the fields already in the tag stay. The pointer has to be taken
    // after the realloc, which may have moved the data.
    size_t done = deflate_whole(DEFLATE_BITMAP, data, n, tag->data + len, room);
    tag->len = len + static_cast<U32>(done);
    tag->writeBit = 0;
    size = (tag->len & ~127u) + 128;
    tag->data = static_cast<U8 *>(jal_realloc(tag->data, static_cast<int>(size)));
    tag->memsize = size;
    return 0;
}

// ---------------------------------------------------------------------------
// Lossless bodies

static void grey_ramp(RGBA *palette)
{
    for (int i = 0; i < 256; i++)
        palette[i] = RGBA{255, static_cast<U8>(i), static_cast<U8>(i), static_cast<U8>(i)};
}

int swf_SetLosslessBitsIndexed(Tag *tag, U16 width, U16 height, U8 *indices, RGBA *palette, U16 colours)
{
    RGBA ramp[256];
    if (!palette) {
        grey_ramp(ramp);
        palette = ramp;
        colours = 256;
    }
    if (!tag || colours < 2 || colours > 256) {
        std::fprintf(stderr, "jalswf: unsupported number of colors: %d\n", colours);
        return -1;
    }
    // The tag id decides whether a table entry has 3 or 4 bytes, so it has to be final before the
    // body is written.
    bool alpha = tag->id == TAG_DEFINEBITSLOSSLESS2;
    std::vector<U8> table;
    table.reserve(colours * 4u);
    for (int i = 0; i < colours; i++) {
        table.push_back(palette[i].r);
        table.push_back(palette[i].g);
        table.push_back(palette[i].b);
        if (alpha)
            table.push_back(palette[i].a);
    }

    swf_SetU8(tag, 3);
    swf_SetU16(tag, width);
    swf_SetU16(tag, height);
    // Stored less one, so that 256 colours fit in a byte as 255.
    swf_SetU8(tag, static_cast<U8>(colours - 1));

    // The table and the rows form one stream.
    size_t rowbytes = (static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3);
    size_t tablebytes = table.size(), rowsbytes = rowbytes * height;
    table.resize(tablebytes + rowsbytes);
    if (rowsbytes)
        std::memcpy(table.data() + tablebytes, indices, rowsbytes);
    return deflate_pixels(tag, table.data(), table.size());
}

void swf_SetLosslessBitsGrayscale(Tag *tag, int width, int height, U8 *pixels)
{
    size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    size_t h = height > 0 ? static_cast<size_t>(height) : 0;
    size_t rowbytes = (w + 3) & ~static_cast<size_t>(3);
    std::vector<U8> rows(rowbytes * h);
    // Source rows are w bytes apart and target rows rowbytes: at width 5, row 2 moves from byte 10
    // to byte 16. The padding keeps the zeros from the vector's construction.
    for (size_t y = 0; y < h; y++)
        std::memcpy(rows.data() + y * rowbytes, pixels + y * w, w);
    swf_SetLosslessBitsIndexed(tag, static_cast<U16>(width), static_cast<U16>(height), rows.data(), nullptr,
                               256);
}

int swf_SetLosslessBits(Tag *tag, U16 width, U16 height, void *pixels, U8 format)
{
    size_t rowbytes;
    switch (format) {
    case 3:
        return swf_SetLosslessBitsIndexed(tag, width, height, static_cast<U8 *>(pixels), nullptr, 256);
    case 4:
        // Three pixels take 6 bytes and are padded to 8. The caller's buffer must already have
        // this padding, as it is compressed unchanged.
        rowbytes = (width * 2u + 3) & ~3u;
        break;
    case 5:
        rowbytes = width * 4u;
        break;
    default:
        std::fprintf(stderr, "jalswf: unknown bitmap type %d\n", format);
        return -1;
    }
    if (!tag)
        return -1;
    swf_SetU8(tag, format);
    swf_SetU16(tag, width);
    swf_SetU16(tag, height);
    return deflate_pixels(tag, static_cast<const U8 *>(pixels), rowbytes * height);
}

// Copying the bytes gives a number without breaking the aliasing rules. Its value depends on the
// machine's byte order, so it serves for comparing and sorting in memory; pixel_of turns it back.
static U32 pixel_value(const RGBA &p)
{
    U32 v;
    std::memcpy(&v, &p, sizeof v);
    return v;
}

static RGBA pixel_of(U32 v)
{
    RGBA p;
    std::memcpy(&p, &v, sizeof p);
    return p;
}

int swf_ImageGetNumberOfPaletteEntries(RGBA *pixels, int width, int height, RGBA *palette)
{
    size_t n = pixel_count(width, height);
    std::vector<U32> bucket[256];
    int num = 0;
    U32 last = 0;
    for (size_t i = 0; i < n; i++) {
        U32 v = pixel_value(pixels[i]);
        // Runs of one colour skip the search. The test on i is needed because last starts at 0,
        // which is also the value of a first pixel with four zero bytes.
        if (i && v == last)
            continue;
        last = v;
        // Equal pixels fall into the same bucket, so one bucket is enough to search. For r = 16
        // and b = 32, 16 ^ 16 is 0 and adding 1 gives bucket 1; the mask wraps 256 to 0.
        std::vector<U32> &b = bucket[((pixels[i].r ^ (pixels[i].b >> 1)) + 1) & 255];
        if (std::find(b.begin(), b.end(), v) != b.end())
            continue;
        // A 257th distinct value ends the scan. The pixel count returned is then at least 257, so
        // a caller can tell this case by a result above 256.
        if (num == 256)
            return static_cast<int>(std::min<size_t>(n, 0x7fffffff));
        b.push_back(v);
        num++;
    }
    if (palette) {
        int k = 0;
        for (const auto &b : bucket)
            for (U32 v : b)
                palette[k++] = pixel_of(v);
    }
    return num;
}

void swf_SetLosslessImage(Tag *tag, RGBA *pixels, int width, int height)
{
    // The id is set first because the indexed writer reads it. Premultiplying comes before the
    // colour count since it can merge values: all pixels with alpha 0 become the same one.
    if (swf_ImageHasAlpha(pixels, width, height)) {
        tag->id = TAG_DEFINEBITSLOSSLESS2;
        swf_PreMultiplyAlpha(pixels, width, height);
    } else {
        tag->id = TAG_DEFINEBITSLOSSLESS;
    }
    U16 w = static_cast<U16>(width), h = static_cast<U16>(height);
    int num = swf_ImageGetNumberOfPaletteEntries(pixels, width, height, nullptr);
    // An image of a single colour also takes the 32-bit body, because the indexed writer refuses
    // fewer than 2 colours.
    if (num < 2 || num > 256) {
        swf_SetLosslessBits(tag, w, h, pixels, 5);
        return;
    }
    RGBA palette[256];
    num = swf_ImageGetNumberOfPaletteEntries(pixels, width, height, palette);

    // Palette positions by value: the values are distinct, so each has one.
    std::vector<std::pair<U32, int>> lookup;
    for (int i = 0; i < num; i++)
        lookup.emplace_back(pixel_value(palette[i]), i);
    std::sort(lookup.begin(), lookup.end());

    size_t rowbytes = (static_cast<size_t>(w) + 3) & ~static_cast<size_t>(3);
    std::vector<U8> indices(rowbytes * h);
    for (size_t y = 0; y < h; y++) {
        for (size_t x = 0; x < w; x++) {
            const RGBA &p = pixels[y * w + x];
            U32 v = pixel_value(p);
            // Positions start at 0, so the pair (v, 0) sorts at or before the entry for v, and the
            // search lands on that entry.
            auto it = std::lower_bound(lookup.begin(), lookup.end(), std::make_pair(v, 0));
            int index = 0;
            if (it != lookup.end() && it->first == v)
                index = it->second;
            else
                std::fprintf(stderr,
                             "Internal error: Couldn't find color %02x%02x%02x%02x in palette (%d entries)\n",
                             p.r, p.g, p.b, p.a, num);
            indices[y * rowbytes + x] = static_cast<U8>(index);
        }
    }
    swf_SetLosslessBitsIndexed(tag, w, h, indices.data(), palette, static_cast<U16>(num));
}

// ---------------------------------------------------------------------------
// Reading lossless bodies

int bitmap_inflate(const Tag *tag, U32 from, U8 *out, size_t size)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return Z_MEM_ERROR;
    // A start beyond the data then means no input, instead of a wrapped length.
    from = std::min(from, tag->len);
    zs.next_in = tag->data + from;
    zs.avail_in = tag->len - from;
    int ret = Z_OK;
    while (size) {
        // zlib counts in uInt, so larger images are inflated in slices of at most 1 GB. A call may
        // stop short of its slice, so pointer and size move by what it really wrote.
        uInt part = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        zs.next_out = out;
        zs.avail_out = part;
        ret = inflate(&zs, Z_NO_FLUSH);
        out += part - zs.avail_out;
        size -= part - zs.avail_out;
        if (ret != Z_OK)
            break;
    }
    inflateEnd(&zs);
    // A full buffer counts as success whatever the last call gave; data left in the stream is not
    // looked at.
    if (!size)
        return Z_OK;
    // The stream or the data ended before the image did.
    return ret == Z_STREAM_END || ret == Z_OK ? Z_BUF_ERROR : ret;
}

// Colours of DefineBitsLossless2 are premultiplied: undo it, never above 255.
static U8 unpremultiply(U8 c, U8 a)
{
    // The factor is 255 / a with 16 fraction bits: for a = 128 it is 130560, and c = 100 then
    // gives 199. Alpha 0 gives black. The largest product, 255 * 16711680, still fits in 32 bits.
    U32 q = a ? (255u * 65536u) / a : 0;
    return static_cast<U8>(std::min<U32>((c * q) >> 16, 255));
}

bool bitmap_size_ok(int id, long long width, long long height)
{
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "jalswf: Image %d has no pixels\n", id);
        return false;
    }
    // An image of 4096 x 4096 is just accepted. The limit also lets
    // swf_DefineLosslessBitsTagToImage compute its allocation size in int.
    if (width * height > SWF_MAX_BITMAP_PIXELS) {
        std::fprintf(stderr, "jalswf: Image %d too large (%lldx%lld)\n", id, width, height);
        return false;
    }
    return true;
}

RGBA *swf_DefineLosslessBitsTagToImage(Tag *tag, int *dwidth, int *dheight)
{
    if (tag->id != TAG_DEFINEBITSLOSSLESS && tag->id != TAG_DEFINEBITSLOSSLESS2) {
        std::fprintf(stderr, "jalswf: Object %d is not a PNG picture!\n", tag->id);
        return nullptr;
    }
    bool alpha = tag->id == TAG_DEFINEBITSLOSSLESS2;
    swf_SetTagPos(tag, 0);
    int id = swf_GetU16(tag);
    int format = swf_GetU8(tag);
    int width = swf_GetU16(tag);
    int height = swf_GetU16(tag);
    if (format == 4) {
        std::fprintf(stderr, "jalswf: Can't handle 16-bit palette images yet (image %d)\n", id);
        return nullptr;
    }
    if (format != 3 && format != 5) {
        std::fprintf(stderr, "jalswf: Unknown image type %d in image %d\n", format, id);
        return nullptr;
    }
    // The table size byte exists in format 3 only and must be read here: afterwards the read
    // position is where the zlib stream begins.
    int cols = format == 3 ? swf_GetU8(tag) + 1 : 0;
    if (!bitmap_size_ok(id, width, height))
        return nullptr;

    size_t entry = alpha ? 4 : 3;
    size_t rowbytes = format == 3 ? (static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3) : width * 4u;
    size_t tablebytes = cols * entry;
    std::vector<U8> data(tablebytes + rowbytes * height);
    int ret = bitmap_inflate(tag, tag->pos, data.data(), data.size());
    if (ret != Z_OK) {
        std::fprintf(stderr, "jalswf: Zlib error %d (image %d)\n", ret, id);
        return nullptr;
    }

    RGBA *image = static_cast<RGBA *>(jal_alloc(width * height * static_cast<int>(sizeof(RGBA))));
    if (format == 3) {
        RGBA palette[256];
        for (int i = 0; i < cols; i++) {
            const U8 *e = data.data() + i * entry;
            U8 a = alpha ? e[3] : 255;
            if (alpha)
                palette[i] = RGBA{a, unpremultiply(e[0], a), unpremultiply(e[1], a), unpremultiply(e[2], a)};
            else
                palette[i] = RGBA{a, e[0], e[1], e[2]};
        }
        // An index beyond the table is an empty pixel.
        const RGBA none = {static_cast<U8>(alpha ? 0 : 255), 0, 0, 0};
        for (int y = 0; y < height; y++) {
            const U8 *row = data.data() + tablebytes + y * rowbytes;
            // The bound keeps row[x] from picking palette entries that were never filled.
            for (int x = 0; x < width; x++)
                image[y * width + x] = row[x] < cols ? palette[row[x]] : none;
        }
    } else {
        for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; i++) {
            const U8 *p = data.data() + i * 4;
            if (alpha)
                image[i] = RGBA{p[0], unpremultiply(p[1], p[0]), unpremultiply(p[2], p[0]),
                                unpremultiply(p[3], p[0])};
            else
                image[i] = RGBA{255, p[1], p[2], p[3]};
        }
    }
    *dwidth = width;
    *dheight = height;
    return image;
}

RGBA *swf_ExtractImage(Tag *tag, int *width, int *height)
{
    *width = *height = 0;
    switch (tag->id) {
    case TAG_DEFINEBITS:
    case TAG_DEFINEBITSJPEG2:
    case TAG_DEFINEBITSJPEG3:
        return swf_JPEG2TagToImage(tag, width, height);
    case TAG_DEFINEBITSLOSSLESS:
    case TAG_DEFINEBITSLOSSLESS2:
        return swf_DefineLosslessBitsTagToImage(tag, width, height);
    default: {
        const char *name = swf_TagGetName(tag);
        std::fprintf(stderr, "jalswf: Error: Invalid tag (%d, %s)", tag->id, name ? name : "?");
        return nullptr;
    }
    }
}

// ---------------------------------------------------------------------------
// Movies

void swf_RemoveJPEGTables(Movie *movie)
{
    Tag *tables = nullptr;
    for (Tag *t = movie->firstTag; t; t = t->next)
        if (t->id == TAG_JPEGTABLES)
            tables = t;
    if (!tables)
        return;
    for (Tag *t = movie->firstTag; t; t = t->next) {
        if (t->id != TAG_DEFINEBITS)
            continue;
        U32 head = std::min<U32>(t->len, 2);
        // The body is copied out because the same tag is reset and refilled below, with the tables
        // going between the id and the image data.
        std::vector<U8> old(t->data, t->data + t->len);
        swf_ResetTag(t, TAG_DEFINEBITSJPEG2);
        swf_SetBlock(t, old.data(), static_cast<int>(head));
        if (head < 2)
            swf_SetBlock(t, nullptr, static_cast<int>(2 - head));
        swf_SetBlock(t, tables->data, static_cast<int>(tables->len));
        swf_SetBlock(t, old.data() + head, static_cast<int>(old.size() - head));
    }
    // Deleted last, since the loop copies from its data for each DefineBits tag.
    swf_DeleteTag(movie, tables);
}

// Makes a tag outside any list that already starts with the id, as the body writers append behind
// it.
static Tag *standalone(U16 code, int id)
{
    Tag *t = swf_InsertTag(nullptr, code);
    swf_SetU16(t, static_cast<U16>(id));
    return t;
}

Tag *swf_AddImage(Tag *prev, int id, RGBA *pixels, int width, int height, int quality)
{
    int hasalpha = swf_ImageHasAlpha(pixels, width, height);
    Tag *lossless = standalone(TAG_DEFINEBITSLOSSLESS, id);
    // With alpha this call premultiplies the caller's buffer, so the JPEG below is encoded from
    // premultiplied colours and the buffer stays changed on return.
    swf_SetLosslessImage(lossless, pixels, width, height);

    Tag *keep = lossless;
#ifdef TESSEL_HAVE_JPEG
    if (quality <= 100) {
        U16 w = static_cast<U16>(width), h = static_cast<U16>(height);
        Tag *jpeg = standalone(hasalpha ? TAG_DEFINEBITSJPEG3 : TAG_DEFINEBITSJPEG2, id);
        if (hasalpha)
            swf_SetJPEGBits3(jpeg, w, h, pixels, quality);
        else
            swf_SetJPEGBits2(jpeg, w, h, pixels, quality);
        // A tie goes to the JPEG. Neither tag is linked yet, so the loser is deleted without a
        // movie.
        if (lossless->len < jpeg->len) {
            swf_DeleteTag(nullptr, jpeg);
        } else {
            swf_DeleteTag(nullptr, lossless);
            keep = jpeg;
        }
    }
#else
    (void)hasalpha;
    (void)quality;
#endif
    // Linked in between prev and what followed it.
    if (prev) {
        // The successor of prev is taken over before prev->next is overwritten; the other order
        // would lose the rest of the list.
        keep->next = prev->next;
        if (keep->next)
            keep->next->prev = keep;
        prev->next = keep;
    }
    keep->prev = prev;
    return keep;
}
