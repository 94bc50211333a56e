#include "base/png.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "base/mem.h"

// ---------------------------------------------------------------------------
// Reading

namespace
{

// The largest output that deflate can encode per input byte (258-byte matches
// at two bits each), with room for the stream's own header and trailer.
constexpr uint64_t max_inflate_ratio = 1032;
constexpr uint64_t inflate_slack = 1024;

} // namespace

static uint32_t get_be32(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static int64_t bytes_left(FILE *fi)
{
    struct stat st;
    off_t pos = ftello(fi);
    if (pos < 0)
        return 0;
    if (fstat(fileno(fi), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_size > pos ? (int64_t)(st.st_size - pos) : 0;
    // Not a plain file: measure by seeking.
    if (fseeko(fi, 0, SEEK_END) != 0)
        return 0;
    off_t end = ftello(fi);
    fseeko(fi, pos, SEEK_SET);
    return end > pos ? (int64_t)(end - pos) : 0;
}

// Length and type of the next chunk. 0 ends the walk.
static int png_read_chunk_head(char type[4], unsigned *len, FILE *fi)
{
    unsigned char b[4];
    if (fread(b, 1, 4, fi) != 4)
        return 0;
    *len = get_be32(b);
    if (fread(type, 1, 4, fi) != 4)
        return 0;
    return 1;
}

// The data of a chunk whose head was just read, appended to data, or skipped
// when data is null; the checksum is skipped and not verified. A chunk
// longer than the rest of the file ends the walk, and one that cannot be
// read leaves data as it was.
static int png_read_chunk_body(unsigned len, std::vector<unsigned char> *data, FILE *fi)
{
    if ((int64_t)len > bytes_left(fi))
        return 0;
    if (data) {
        size_t had = data->size();
        data->resize(had + len);
        if (fread(data->data() + had, 1, len, fi) != len) {
            data->resize(had);
            return 0;
        }
    } else if (fseeko(fi, len, SEEK_CUR) != 0) {
        return 0;
    }
    fseeko(fi, 4, SEEK_CUR);
    return 1;
}

static bool depth_allowed(int mode, int depth)
{
    switch (mode) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 4:
        return depth == 8 || depth == 16;
    default: // 2 and 6: only 8 bits are read
        return depth == 8;
    }
}

// Checks the signature and walks every chunk of the file; the last valid IHDR
// is the result.
static int png_read_header(FILE *fi, PngHeader *header)
{
    unsigned char sig[8];
    static const unsigned char png_sig[4] = {137, 80, 78, 71};
    if (fread(sig, 1, 8, fi) != 8 || memcmp(sig, png_sig, 4) != 0)
        return 0;
    int found = 0;
    char type[4];
    unsigned len;
    while (png_read_chunk_head(type, &len, fi)) {
        if (memcmp(type, "IHDR", 4) != 0) {
            if (!png_read_chunk_body(len, nullptr, fi))
                break;
            continue;
        }
        std::vector<unsigned char> chunk;
        if (!png_read_chunk_body(len, &chunk, fi))
            break;
        if (len < 13) {
            fprintf(stderr, "IHDR chunk too short (%u bytes)!\n", len);
            return 0;
        }
        const unsigned char *data = chunk.data();
        unsigned width = get_be32(data), height = get_be32(data + 4);
        int depth = data[8], mode = data[9], compression = data[10], filter = data[11], interlace = data[12];
        if (mode != 0 && mode != 2 && mode != 3 && mode != 4 && mode != 6) {
            fprintf(stderr, "Image mode %d not supported!\n", mode);
            return 0;
        }
        if (!depth_allowed(mode, depth)) {
            printf("Bpp %d in mode %d not supported!\n", depth, mode);
            return 0;
        }
        if (compression != 0) {
            printf("Compression mode %d not supported!\n", compression);
            return 0;
        }
        if (filter != 0) {
            printf("Filter mode %d not supported!\n", filter);
            return 0;
        }
        if (interlace != 0) {
            printf("Interlace mode %d not supported!\n", interlace);
            return 0;
        }
        if (width == 0 || height == 0) {
            printf("Image size %ux%u not supported!\n", width, height);
            return 0;
        }
        header->width = width;
        header->height = height;
        header->bpp = depth;
        header->mode = mode;
        found = 1;
    }
    return found;
}

int png_getdimensions(const char *path, unsigned *width, unsigned *height)
{
    Owned<FILE, fclose> fi(fopen(path, "rb"));
    if (!fi) {
        fprintf(stderr, "Couldn't open %s\n", path);
        return 0;
    }
    PngHeader header;
    if (!png_read_header(fi.get(), &header))
        return 0;
    *width = header.width;
    *height = header.height;
    return 1;
}

static unsigned char paeth(unsigned char a, unsigned char b, unsigned char c)
{
    int p = a + b - c;
    int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    if (pb <= pc)
        return b;
    return c;
}

// Undoes the filter of one row of n bytes in place. prev is the reconstructed
// row above (null for the first row); unit is the filter's pixel size in bytes.
// Rows with an unknown filter type are left as they are.
static void png_inverse_filter(unsigned char *row, const unsigned char *prev, size_t n, int unit, int filter)
{
    switch (filter) {
    case 1:
        for (size_t x = unit; x < n; x++)
            row[x] += row[x - unit];
        break;
    case 2:
        if (prev)
            for (size_t x = 0; x < n; x++)
                row[x] += prev[x];
        break;
    case 3:
        for (size_t x = 0; x < n; x++) {
            unsigned left = x >= (size_t)unit ? row[x - unit] : 0, up = prev ? prev[x] : 0;
            row[x] += (unsigned char)((left + up) >> 1);
        }
        break;
    case 4:
        for (size_t x = 0; x < n; x++) {
            unsigned char left = x >= (size_t)unit ? row[x - unit] : 0, up = prev ? prev[x] : 0;
            unsigned char upleft = prev && x >= (size_t)unit ? prev[x - unit] : 0;
            row[x] += paeth(left, up, upleft);
        }
        break;
    default:
        break;
    }
}

// Inflates the data of the IDAT chunks, read from the file as the stream
// needs it, a row of rowlen bytes at a time into row, and hands over each of
// the height rows as take(row), which gives the buffer for the next one; the
// rows after an early end of the stream are zero. Like a one-shot uncompress
// into a buffer of limit bytes: the stream must end, and must not deliver
// more than limit bytes; what goes beyond the rows is dropped.
template <class Take>
static bool png_inflate_rows(FILE *fi, const std::vector<std::pair<off_t, unsigned>> &idat,
                             unsigned char *row, uint64_t rowlen, unsigned height, uint64_t limit, Take take)
{
    z_stream zs;
    memset(&zs, 0, sizeof(zs));
    if (inflateInit(&zs) != Z_OK)
        return false;
    // The chunks (none of them empty) are read in pieces of the size of in;
    // a read that fails ends the stream there.
    unsigned char in[65536];
    size_t chunk = 0;
    unsigned done = 0; // of the chunk
    auto inflate_more = [&]() {
        if (zs.avail_in == 0 && chunk < idat.size()) {
            auto [at, len] = idat[chunk];
            unsigned n = std::min<unsigned>(len - done, sizeof(in));
            if ((done == 0 && fseeko(fi, at, SEEK_SET) != 0) || fread(in, 1, n, fi) != n) {
                chunk = idat.size();
            } else {
                zs.next_in = in;
                zs.avail_in = n;
                done += n;
                if (done == len) {
                    chunk++;
                    done = 0;
                }
            }
        }
        return inflate(&zs, Z_NO_FLUSH);
    };
    uint64_t produced = 0;
    int ret = Z_OK;
    for (unsigned y = 0; y < height; y++) {
        uint64_t filled = 0;
        while (ret == Z_OK && filled < rowlen) {
            uint64_t room = std::min<uint64_t>(rowlen - filled, 1u << 30);
            zs.next_out = row + filled;
            zs.avail_out = (uInt)room;
            ret = inflate_more();
            filled += room - zs.avail_out;
        }
        if (ret != Z_OK && ret != Z_STREAM_END)
            break;
        produced += filled;
        memset(row + filled, 0, rowlen - filled);
        row = take(row);
    }
    unsigned char scratch[16384];
    while (ret == Z_OK) {
        uint64_t room = std::min<uint64_t>(sizeof(scratch), limit - produced + 1);
        zs.next_out = scratch;
        zs.avail_out = (uInt)room;
        ret = inflate_more();
        produced += room - zs.avail_out;
        if (produced > limit)
            ret = Z_BUF_ERROR;
    }
    inflateEnd(&zs);
    return ret == Z_STREAM_END;
}

namespace
{

// What png_load takes from the chunks after the header.
struct PngChunks {
    // Where the data of each IDAT chunk that holds any lies in the file, and
    // its length.
    std::vector<std::pair<off_t, unsigned>> idat;
    uint64_t idat_size = 0; // all of them
    bool have_idat = false;
    unsigned char palette[256][3];
    int palette_size = -1; // no PLTE seen
    unsigned char alpha[256];
    int alpha_size = 0;
    int grey_key = -1;
    int rgb_key[3] = {-1, -1, -1};
};

} // namespace

// Reads PLTE and tRNS (as the colour mode reads it) and finds the IDAT
// chunks, up to IEND or the first chunk that cannot be read.
static void png_read_chunks(FILE *fi, int mode, PngChunks *c)
{
    char type[4];
    unsigned len;
    std::vector<unsigned char> chunk;
    while (png_read_chunk_head(type, &len, fi)) {
        bool want = !memcmp(type, "PLTE", 4) || !memcmp(type, "tRNS", 4);
        off_t at = ftello(fi);
        chunk.clear();
        if (!png_read_chunk_body(len, want ? &chunk : nullptr, fi))
            break;
        const unsigned char *data = chunk.data();
        if (!memcmp(type, "PLTE", 4)) {
            c->palette_size = std::min(len / 3, 256u);
            if (c->palette_size)
                memcpy(c->palette, data, c->palette_size * 3);
        } else if (!memcmp(type, "tRNS", 4)) {
            if (mode == 3) {
                c->alpha_size = std::min(len, 256u);
                if (c->alpha_size)
                    memcpy(c->alpha, data, c->alpha_size);
            } else if (mode == 0 && len >= 2) {
                c->grey_key = data[1];
            } else if (mode == 2 && len >= 6) {
                c->rgb_key[0] = data[1];
                c->rgb_key[1] = data[3];
                c->rgb_key[2] = data[5];
            }
        } else if (!memcmp(type, "IDAT", 4)) {
            // Read as it is inflated.
            c->have_idat = true;
            if (len)
                c->idat.emplace_back(at, len);
            c->idat_size += len;
        }
        if (!memcmp(type, "IEND", 4))
            break;
    }
}

// The pixels of the grey and palette forms by sample value.
static void png_make_table(const PngHeader &h, const PngChunks &c, unsigned char table[256][4])
{
    for (int i = 0; i < 256; i++) {
        table[i][0] = 255;
        table[i][1] = table[i][2] = table[i][3] = 0;
    }
    if (h.mode == 3) {
        for (int i = 0; i < c.palette_size; i++) {
            table[i][0] = i < c.alpha_size ? c.alpha[i] : 255;
            memcpy(&table[i][1], c.palette[i], 3);
        }
    } else {
        int levels = 1 << h.bpp;
        for (int v = 0; v < levels; v++) {
            unsigned char g = (unsigned char)(v * 255 / (levels - 1));
            table[v][0] = v == c.grey_key ? 0 : 255;
            table[v][1] = table[v][2] = table[v][3] = g;
        }
    }
}

// One unfiltered row of samples as width pixels at o.
static void png_convert_row(const PngHeader &h, const PngChunks &c, const unsigned char table[256][4],
                            const unsigned char *src, unsigned char *o)
{
    const unsigned width = h.width;
    const int depth = h.bpp;
    switch (h.mode) {
    case 0:
    case 3: {
        const unsigned mask = (1u << depth) - 1;
        for (unsigned x = 0; x < width; x++, o += 4) {
            uint64_t bit = (uint64_t)x * depth;
            unsigned v = (src[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
            memcpy(o, table[v], 4);
        }
        break;
    }
    case 2:
        for (unsigned x = 0; x < width; x++, o += 4, src += 3) {
            if (src[0] == c.rgb_key[0] && src[1] == c.rgb_key[1] && src[2] == c.rgb_key[2]) {
                o[0] = o[1] = o[2] = o[3] = 0;
            } else {
                o[0] = 255;
                memcpy(o + 1, src, 3);
            }
        }
        break;
    case 4:
        for (unsigned x = 0; x < width; x++, o += 4, src += 2) {
            o[0] = src[1];
            o[1] = o[2] = o[3] = src[0];
        }
        break;
    case 6:
        for (unsigned x = 0; x < width; x++, o += 4, src += 4) {
            o[0] = src[3];
            memcpy(o + 1, src, 3);
        }
        break;
    }
}

int png_load(const char *path, unsigned *destwidth, unsigned *destheight, unsigned char **destdata)
{
    Owned<FILE, fclose> fi(fopen(path, "rb"));
    if (!fi) {
        printf("Couldn't open %s\n", path);
        return 0;
    }
    PngHeader header;
    if (!png_read_header(fi.get(), &header))
        return 0;
    const unsigned width = header.width, height = header.height;
    const int depth = header.bpp, mode = header.mode;
    const int bypp = mode == 2 ? 3 : mode == 4 ? 2 : mode == 6 ? 4 : 1;
    const int channels = mode == 2 ? 3 : mode == 4 ? 2 : mode == 6 ? 4 : 1;

    // The buffer that the pixel data has to fit, and the bytes the rows take.
    const uint64_t buffer_size = ((uint64_t)width + 1) * height * bypp;
    const uint64_t row_bytes = ((uint64_t)width * depth * channels + 7) / 8;
    const uint64_t need = (row_bytes + 1) * height;
    const uint64_t out_size = (uint64_t)width * height * 4;
    // Sizes beyond 32 bits fail quietly; anything above 2 GB is refused with
    // its size.
    if (buffer_size > UINT32_MAX)
        return 0;
    if (buffer_size > INT32_MAX || out_size > INT32_MAX) {
        printf("Image %s too large (%ux%u)!\n", path, width, height);
        return 0;
    }

    if (fseeko(fi.get(), 8, SEEK_SET) != 0)
        return 0;
    PngChunks chunks;
    png_read_chunks(fi.get(), mode, &chunks);

    // A stream that cannot hold the rows (16-bit samples, or more data than
    // the file could inflate to) is refused before anything large is claimed.
    if (!chunks.have_idat || chunks.idat_size > UINT32_MAX || need > buffer_size ||
        need > chunks.idat_size * max_inflate_ratio + inflate_slack) {
        printf("Couldn't uncompress %s!\n", path);
        return 0;
    }
    // The image is converted as the rows come out of the stream, each row
    // undone of its filter against the one above; the errors of the file
    // are told after those of the stream, and such a file is not converted.
    bool convert = !(mode == 3 && chunks.palette_size < 0) && !(mode == 4 && depth != 8);
    Owned<unsigned char, free> out((unsigned char *)malloc(out_size));
    Owned<unsigned char, free> rows((unsigned char *)malloc(2 * (row_bytes + 1)));
    if (!out || !rows) {
        printf("Image %s too large (%ux%u)!\n", path, width, height);
        return 0;
    }
    unsigned char table[256][4];
    if (mode == 0 || mode == 3)
        png_make_table(header, chunks, table);
    unsigned char *spare = rows.get() + row_bytes + 1;
    const unsigned char *prev = nullptr;
    unsigned y = 0;
    auto take = [&](unsigned char *row) {
        if (convert) {
            png_inverse_filter(row + 1, prev, row_bytes, bypp, row[0]);
            png_convert_row(header, chunks, table, row + 1, out.get() + (uint64_t)y * width * 4);
        }
        y++;
        prev = row + 1;
        std::swap(row, spare);
        return row;
    };
    if (!png_inflate_rows(fi.get(), chunks.idat, rows.get(), row_bytes + 1, height, buffer_size, take)) {
        printf("Couldn't uncompress %s!\n", path);
        return 0;
    }
    if (mode == 3 && chunks.palette_size < 0) {
        fprintf(stderr, "Error: No palette found!\n");
        return 0;
    }
    if (mode == 4 && depth != 8) {
        fprintf(stderr, "ERROR: mode=4 bpp:%d\n", depth);
        return 0;
    }
    *destwidth = width;
    *destheight = height;
    *destdata = out.release();
    return 1;
}

// ---------------------------------------------------------------------------
// Writing

// The writer's own CRC table, built on its first use, and the checksum of the
// chunk being written.
static uint32_t crc32_table[256];
static bool crc32_table_built = false;
static uint32_t mycrc32;

static void make_crc32_table()
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc32_table[i] = c;
    }
    crc32_table_built = true;
}

static void png_write_bytes(FILE *fi, const void *data, size_t len)
{
    const unsigned char *p = (const unsigned char *)data;
    fwrite(p, 1, len, fi);
    for (size_t i = 0; i < len; i++)
        mycrc32 = crc32_table[(mycrc32 ^ p[i]) & 0xFF] ^ (mycrc32 >> 8);
}

static void png_write_dword(FILE *fi, uint32_t v)
{
    unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                          (unsigned char)v};
    png_write_bytes(fi, b, 4);
}

static void png_start_chunk(FILE *fi, const char *type, uint32_t len)
{
    if (!crc32_table_built)
        make_crc32_table();
    png_write_dword(fi, len); // not part of the checksum
    mycrc32 = 0xFFFFFFFFu;
    png_write_bytes(fi, type, 4);
}

static void png_end_chunk(FILE *fi)
{
    uint32_t crc = ~mycrc32;
    png_write_dword(fi, crc);
}

static int sqr(int x)
{
    return x * x;
}

static unsigned char predict(int filter, unsigned char a, unsigned char b, unsigned char c)
{
    switch (filter) {
    case 1:
        return a;
    case 2:
        return b;
    case 3:
        return (unsigned char)(((unsigned)a + b) >> 1);
    case 4:
        return paeth(a, b, c);
    default:
        return 0;
    }
}

// Chooses the filter of one row and writes the filter byte and the filtered
// row to out (1 + width * bytes per pixel). row points into the image, whose
// previous row lies directly before it. The choice counts, per candidate, the
// distinct pairs of consecutive filtered bytes; the fewest wins, the lower
// filter number on equal counts.
static void png_apply_filter(unsigned char *out, const unsigned char *row, unsigned width, unsigned y,
                             int bpp)
{
    const size_t unit = bpp / 8, n = (size_t)width * unit;
    const unsigned char *up = y ? row - n : nullptr;
    const int candidates = y ? 5 : 2;
    static uint64_t seen[1024]; // 65 536 pairs
    int best = 0;
    size_t best_count = SIZE_MAX;
    for (int f = 0; f < candidates; f++) {
        memset(seen, 0, sizeof(seen));
        size_t count = 0;
        if (n > unit) {
            unsigned char prev = row[unit - 1] - (f >= 2 ? up[unit - 1] : 0);
            for (size_t x = unit; x < n; x++) {
                unsigned char v = row[x] - predict(f, row[x - unit], up ? up[x] : 0, up ? up[x - unit] : 0);
                unsigned key = (unsigned)v << 8 | prev;
                if (!(seen[key >> 6] >> (key & 63) & 1)) {
                    seen[key >> 6] |= (uint64_t)1 << (key & 63);
                    count++;
                }
                prev = v;
            }
        }
        if (count < best_count) {
            best_count = count;
            best = f;
        }
    }
    out[0] = (unsigned char)best;
    for (size_t x = 0; x < n; x++) {
        unsigned char a = x >= unit ? row[x - unit] : 0;
        unsigned char b = up ? up[x] : 0;
        unsigned char c = up && x >= unit ? up[x - unit] : 0;
        out[1 + x] = row[x] - predict(best, a, b, c);
    }
}

static void png_apply_filter_8(unsigned char *out, const unsigned char *row, unsigned width, unsigned y)
{
    png_apply_filter(out, row, width, y, 8);
}

// The input is A, R, G, B; the file holds R, G, B, A. Filtering works per
// byte of a pixel, so the bytes are reordered after filtering.
static void png_apply_filter_32(unsigned char *out, const unsigned char *row, unsigned width, unsigned y)
{
    png_apply_filter(out, row, width, y, 32);
    for (unsigned x = 0; x < width; x++) {
        unsigned char *p = out + 1 + (size_t)x * 4;
        unsigned char a = p[0];
        p[0] = p[1];
        p[1] = p[2];
        p[2] = p[3];
        p[3] = a;
    }
}

namespace
{

struct ColourCount {
    uint32_t value; // pixel bytes A, R, G, B as a little-endian word
    int count;
};

uint32_t pixel_word(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t colour_hash(uint32_t v)
{
    return ((v >> 8) ^ (v >> 25)) + 1;
}

// The palette of an image with at most 255 distinct pixel values, and the
// index of every pixel. False when the image has more.
bool exact_palette(const unsigned char *pixels, size_t count, std::vector<uint32_t> &palette,
                   std::vector<unsigned char> &indices, bool &need_alpha)
{
    static uint32_t bucket_value[256][256];
    static int bucket_count[256][256];
    int bucket_size[256] = {0};
    int distinct = 0;
    need_alpha = false;
    uint32_t last = 0;
    for (size_t i = 0; i < count; i++) {
        uint32_t v = pixel_word(pixels + i * 4);
        if (i && v == last)
            continue;
        last = v;
        if (pixels[i * 4] != 255)
            need_alpha = true;
        int b = colour_hash(v) & 0xFF;
        int k = 0;
        while (k < bucket_size[b] && bucket_value[b][k] != v)
            k++;
        if (k < bucket_size[b]) {
            bucket_count[b][k]++;
            continue;
        }
        if (distinct == 256)
            return false; // a 257th value
        assert(bucket_size[b] < 256);
        bucket_value[b][k] = v;
        bucket_count[b][k] = 1;
        bucket_size[b]++;
        distinct++;
    }
    if (distinct == 256)
        return false;

    std::vector<ColourCount> list;
    for (int b = 0; b < 256; b++)
        for (int k = 0; k < bucket_size[b]; k++)
            list.push_back({bucket_value[b][k], bucket_count[b][k]});
    for (size_t i = 0; i < list.size(); i++)
        for (size_t j = i + 1; j < list.size(); j++)
            if (list[j].count < list[i].count)
                std::swap(list[i], list[j]);

    // Index lookup: open addressing over 1 024 slots.
    int slot[1024];
    std::fill(std::begin(slot), std::end(slot), -1);
    palette.clear();
    for (size_t i = 0; i < list.size(); i++) {
        uint32_t h = colour_hash(list[i].value) & 0x3FF;
        while (slot[h] >= 0)
            h = (h + 1) & 0x3FF;
        slot[h] = (int)i;
        palette.push_back(list[i].value);
    }
    indices.resize(count);
    for (size_t i = 0; i < count; i++) {
        uint32_t v = pixel_word(pixels + i * 4);
        uint32_t h = colour_hash(v) & 0x3FF;
        while (slot[h] >= 0 && palette[slot[h]] != v)
            h = (h + 1) & 0x3FF;
        assert(slot[h] >= 0);
        indices[i] = (unsigned char)slot[h];
    }
    return true;
}

struct Rgb {
    int r, g, b;
};

Rgb colour_of(uint32_t c)
{
    return {(int)(c & 0xFF), (int)(c >> 8 & 0xFF), (int)(c >> 16)};
}

// Reduces the image to k colours (alpha ignored): the palette as pixel words
// with alpha 255, and the index of every pixel.
void quantize(const unsigned char *pixels, size_t count, int k, std::vector<uint32_t> &palette_out,
              std::vector<unsigned char> &indices)
{
    // The distinct colours, numbered R + 256 G + 65 536 B, through a bit set.
    const size_t words = (1u << 24) / 64;
    std::vector<uint64_t> bits(words, 0);
    auto number = [&](size_t i) {
        const unsigned char *p = pixels + i * 4;
        return (uint32_t)p[1] | (uint32_t)p[2] << 8 | (uint32_t)p[3] << 16;
    };
    for (size_t i = 0; i < count; i++) {
        uint32_t c = number(i);
        bits[c >> 6] |= (uint64_t)1 << (c & 63);
    }
    std::vector<uint32_t> rank(words); // colours below each word of the set
    std::vector<uint32_t> colours;
    for (size_t w = 0; w < words; w++) {
        rank[w] = (uint32_t)colours.size();
        for (uint64_t m = bits[w]; m; m &= m - 1)
            colours.push_back((uint32_t)(w * 64 + __builtin_ctzll(m)));
    }
    auto index_of = [&](uint32_t c) {
        uint64_t below = bits[c >> 6] & (((uint64_t)1 << (c & 63)) - 1);
        return rank[c >> 6] + (uint32_t)__builtin_popcountll(below);
    };
    std::vector<uint64_t> counts(colours.size(), 0);
    for (size_t i = 0; i < count; i++)
        counts[index_of(number(i))]++;
    std::vector<uint32_t> order(colours.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = (uint32_t)i;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return counts[a] > counts[b]; });

    std::vector<Rgb> palette(k, Rgb{0, 0, 0});
    if (order.size() <= (size_t)k) {
        for (size_t i = 0; i < order.size(); i++)
            palette[i] = colour_of(colours[order[i]]);
    } else {
        const size_t n = std::min<size_t>(order.size(), 2048);
        std::vector<Rgb> col(n);
        std::vector<uint64_t> weight(n);
        for (size_t i = 0; i < n; i++) {
            col[i] = colour_of(colours[order[i]]);
            weight[i] = counts[order[i]];
        }
        for (int j = 0; j < k; j++)
            palette[j] = col[j];
        std::vector<int> assign(n, 0);
        const size_t limit = 2 * ((size_t)k + n);
        bool converged = false;
        std::vector<uint64_t> sum(k * 4);
        for (size_t iter = 0; iter < limit && !converged; iter++) {
            bool changed = false;
            for (size_t i = 0; i < n; i++) {
                int best = 0, best_d = INT32_MAX;
                for (int j = 0; j < k; j++) {
                    int d = abs(col[i].r - palette[j].r) + abs(col[i].g - palette[j].g) +
                            abs(col[i].b - palette[j].b);
                    if (d < best_d) {
                        best_d = d;
                        best = j;
                    }
                }
                if (assign[i] != best) {
                    assign[i] = best;
                    changed = true;
                }
            }
            std::fill(sum.begin(), sum.end(), 0);
            for (size_t i = 0; i < n; i++) {
                uint64_t *s = &sum[assign[i] * 4];
                s[0] += weight[i] * col[i].r;
                s[1] += weight[i] * col[i].g;
                s[2] += weight[i] * col[i].b;
                s[3] += weight[i];
            }
            for (int j = 0; j < k; j++) {
                const uint64_t *s = &sum[j * 4];
                if (!s[3]) {
                    palette[j] = col[(size_t)rand() % n];
                    changed = true;
                } else {
                    palette[j] = {(int)(s[0] / s[3]), (int)(s[1] / s[3]), (int)(s[2] / s[3])};
                }
            }
            converged = !changed;
        }
        if (!converged)
            fprintf(stderr, "Warning: didn't find optimal palette\n");
    }

    // Every distinct colour to its nearest entry, then every pixel.
    std::vector<unsigned char> nearest(colours.size());
    for (size_t i = 0; i < colours.size(); i++) {
        Rgb c = colour_of(colours[i]);
        int best = 0, best_d = INT32_MAX;
        for (int j = 0; j < k; j++) {
            int d = 5 * sqr(c.r - palette[j].r) + 6 * sqr(c.g - palette[j].g) + 4 * sqr(c.b - palette[j].b);
            if (d < best_d) {
                best_d = d;
                best = j;
            }
        }
        nearest[i] = (unsigned char)best;
    }
    indices.resize(count);
    for (size_t i = 0; i < count; i++)
        indices[i] = nearest[index_of(number(i))];
    palette_out.clear();
    for (const Rgb &c : palette)
        palette_out.push_back(255u | (uint32_t)c.r << 8 | (uint32_t)c.g << 16 | (uint32_t)c.b << 24);
}

} // namespace

int png_write_palette_based2(const char *path, const unsigned char *pixels, unsigned width, unsigned height,
                             int colours, int level)
{
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
        fprintf(stderr, "png_write: can't write an image of %ux%u pixels\n", width, height);
        return 0;
    }
    FILE *fi = fopen(path, "wb");
    if (!fi) {
        perror("open");
        return 0;
    }
    const size_t count = (size_t)width * height;
    std::vector<uint32_t> palette;
    std::vector<unsigned char> indices;
    bool need_alpha = false, use_palette = false;
    if (colours == 0) {
        use_palette = exact_palette(pixels, count, palette, indices, need_alpha);
    } else if (colours <= 256) {
        quantize(pixels, count, std::max(colours, 1), palette, indices);
        use_palette = true;
    }

    static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    fwrite(signature, 1, 8, fi);

    png_start_chunk(fi, "IHDR", 13);
    png_write_dword(fi, width);
    png_write_dword(fi, height);
    unsigned char ihdr[5] = {8, (unsigned char)(use_palette ? 3 : 6), 0, 0, 0};
    png_write_bytes(fi, ihdr, 5);
    png_end_chunk(fi);

    if (use_palette) {
        png_start_chunk(fi, "PLTE", (uint32_t)palette.size() * 3);
        for (uint32_t v : palette) {
            unsigned char rgb[3] = {(unsigned char)(v >> 8), (unsigned char)(v >> 16),
                                    (unsigned char)(v >> 24)};
            png_write_bytes(fi, rgb, 3);
        }
        png_end_chunk(fi);
        if (need_alpha) {
            png_start_chunk(fi, "tRNS", (uint32_t)palette.size());
            for (uint32_t v : palette) {
                unsigned char a = (unsigned char)v;
                png_write_bytes(fi, &a, 1);
            }
            png_end_chunk(fi);
        }
    }

    // The IDAT length is patched once the stream is complete.
    off_t idat_pos = ftello(fi);
    png_start_chunk(fi, "IDAT", 0);
    z_stream zs;
    memset(&zs, 0, sizeof(zs));
    int ret = deflateInit(&zs, level);
    if (ret != Z_OK) {
        fprintf(stderr, "error in deflateInit(): %s", zs.msg ? zs.msg : "unknown");
        fclose(fi);
        return 0;
    }
    unsigned char zbuf[16384];
    uint32_t idat_len = 0;
    bool ok = true;
    auto drain = [&](int flush) {
        do {
            zs.next_out = zbuf;
            zs.avail_out = sizeof(zbuf);
            ret = deflate(&zs, flush);
            if (ret == Z_STREAM_ERROR) {
                fprintf(stderr,
                        flush == Z_FINISH ? "error in deflate(finish): %s\n" : "error in deflate(): %s",
                        zs.msg ? zs.msg : "unknown");
                ok = false;
                return;
            }
            size_t produced = sizeof(zbuf) - zs.avail_out;
            if (produced) {
                png_write_bytes(fi, zbuf, produced);
                idat_len += (uint32_t)produced;
            }
        } while (zs.avail_out == 0 || (flush == Z_FINISH && ret != Z_STREAM_END));
    };
    const size_t row_len = 1 + (size_t)width * (use_palette ? 1 : 4);
    std::vector<unsigned char> row(row_len);
    for (unsigned y = 0; y < height && ok; y++) {
        if (use_palette)
            png_apply_filter_8(row.data(), indices.data() + (size_t)y * width, width, y);
        else
            png_apply_filter_32(row.data(), pixels + (size_t)y * width * 4, width, y);
        zs.next_in = row.data();
        zs.avail_in = (uInt)row_len;
        drain(Z_NO_FLUSH);
    }
    if (ok)
        drain(Z_FINISH);
    ret = deflateEnd(&zs);
    if (ret != Z_OK && ok) {
        fprintf(stderr, "error in deflateEnd(): %s\n", zs.msg ? zs.msg : "unknown");
        ok = false;
    }
    png_end_chunk(fi);
    off_t end_pos = ftello(fi);
    fseeko(fi, idat_pos, SEEK_SET);
    unsigned char lenbytes[4] = {(unsigned char)(idat_len >> 24), (unsigned char)(idat_len >> 16),
                                 (unsigned char)(idat_len >> 8), (unsigned char)idat_len};
    fwrite(lenbytes, 1, 4, fi);
    fseeko(fi, end_pos, SEEK_SET);

    png_start_chunk(fi, "IEND", 0);
    png_end_chunk(fi);

    if (ferror(fi))
        ok = false;
    if (fclose(fi) != 0)
        ok = false;
    if (!ok)
        fprintf(stderr, "png_write: couldn't write %s\n", path);
    return ok ? 1 : 0;
}

int png_write(const char *path, const unsigned char *pixels, unsigned width, unsigned height)
{
    return png_write_palette_based2(path, pixels, width, height, 0, 9);
}

int png_write_palette_based(const char *path, const unsigned char *pixels, unsigned width, unsigned height,
                            int colours)
{
    return png_write_palette_based2(path, pixels, width, height, colours, 9);
}

int png_write_palette_based_2(const char *path, const unsigned char *pixels, unsigned width, unsigned height)
{
    return png_write_palette_based2(path, pixels, width, height, 256, 9);
}

int png_write_quick(const char *path, const unsigned char *pixels, unsigned width, unsigned height)
{
    return png_write_palette_based2(path, pixels, width, height, 257, 0);
}
