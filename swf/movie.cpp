#include "swf/movie.h"

#include "base/files.h"
#include "base/mem.h"
#include "swf/deflate_internal.h"
#include "swf/records.h"
#include "swf/tagnames.h"
#include "swf/tags.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

int no_extra_tags = 0;

// ---------------------------------------------------------------------------
// Reading

U32 reader_GetBits(Reader *reader, int nbits)
{
    return reader_readbits(reader, nbits);
}

S32 reader_GetSBits(Reader *reader, int nbits)
{
    U32 v = reader_readbits(reader, nbits);
    if (nbits > 0 && nbits < 32 && (v >> (nbits - 1)) & 1)
        v |= ~0u << nbits;
    return static_cast<S32>(v);
}

void reader_GetRect(Reader *reader, Rect *rect)
{
    Rect r;
    int nbits = static_cast<int>(reader_GetBits(reader, 5));
    r.xmin = reader_GetSBits(reader, nbits);
    r.xmax = reader_GetSBits(reader, nbits);
    r.ymin = reader_GetSBits(reader, nbits);
    r.ymax = reader_GetSBits(reader, nbits);
    if (rect)
        *rect = r;
}

// Reads exactly n bytes unless the stream ends first; gives the count read.
static U32 read_fully(Reader *reader, U8 *dst, U32 n)
{
    U32 got = 0;
    while (got < n) {
        int chunk = n - got > 0x40000000 ? 0x40000000 : static_cast<int>(n - got);
        int r = reader->read(reader, dst + got, chunk);
        if (r <= 0)
            break;
        got += static_cast<U32>(r);
    }
    return got;
}

static U32 le32(const U8 *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<U32>(p[3]) << 24;
}

// A declared length is only a claim: the buffer grows with the bytes that
// really arrive, so a short file cannot make us reserve a huge block.
static U8 *read_body(Reader *reader, U32 len, bool *complete)
{
    const U32 kLimit = 0x7FFFFF00; // the largest block the allocator takes
    // Freed also when a broken compressed stream ends the program through
    // an exit hook that unwinds.
    Owned<U8, jal_free> buf;
    U32 got = 0;
    *complete = false;
    if (len > kLimit)
        return nullptr;
    while (got < len) {
        U32 chunk = got < 65536 ? 65536 : got; // doubling
        if (chunk > len - got)
            chunk = len - got;
        buf.reset(static_cast<U8 *>(jal_realloc(buf.release(), static_cast<int>(got + chunk))));
        U32 n = read_fully(reader, buf.get() + got, chunk);
        got += n;
        if (n < chunk)
            return nullptr;
    }
    *complete = true;
    return buf.release();
}

// One tag; declared receives the length its header gives.
static Tag *read_tag(Reader *reader, Tag *previous, U32 *declared)
{
    U8 head[4];
    if (read_fully(reader, head, 2) != 2)
        return nullptr;
    U16 code = static_cast<U16>(head[0] | head[1] << 8);
    U16 id = code >> 6;
    U32 len = code & 63;
    bool complete = true;
    if (len == 63) {
        complete = read_fully(reader, head, 4) == 4;
        len = le32(head);
    }
    *declared = len;
    // A DefineSprite keeps only its id and frame count; its inner tags
    // follow as members of the list. A sprite declared shorter than that
    // keeps what it declares.
    if (id == TAG_DEFINESPRITE && len > 4)
        len = 4;
    U8 *data = nullptr;
    if (complete && len)
        data = read_body(reader, len, &complete);
    if (!complete) {
        std::fprintf(stderr, "jalswf: Warning: Short read (tagid %d). File truncated?\n", id);
        return nullptr;
    }
    Tag *t = swf_InsertTag(previous, id);
    t->data = data;
    t->len = t->memsize = len;
    return t;
}

Tag *swf_ReadTag(Reader *reader, Tag *previous)
{
    U32 declared;
    return read_tag(reader, previous, &declared);
}

// Reads and drops n bytes.
static void skip_bytes(Reader *reader, U32 n)
{
    U8 scratch[4096];
    while (n) {
        U32 chunk = n < sizeof scratch ? n : static_cast<U32>(sizeof scratch);
        U32 got = read_fully(reader, scratch, chunk);
        if (got < chunk)
            return;
        n -= got;
    }
}

// The bytes of a compressed body up to the length its header gives: a small
// file whose stream inflates far beyond what the movie claims to be ends at
// that length instead of filling memory.
namespace
{

struct CappedSource {
    Reader *source;
    U32 left;
};

int capped_read(Reader *r, void *data, int len)
{
    CappedSource *c = static_cast<CappedSource *>(r->internal);
    if (len <= 0 || !c->left)
        return 0;
    if (static_cast<U32>(len) > c->left)
        len = static_cast<int>(c->left);
    int n = c->source->read(c->source, data, len);
    if (n > 0) {
        c->left -= static_cast<U32>(n);
        r->pos += n;
    }
    return n;
}

} // namespace

int swf_ReadSWF2(Reader *reader, Movie *movie)
{
    if (!movie)
        return -1;
    std::memset(movie, 0, sizeof *movie);
    if (!reader)
        return -1;
    U8 head[8];
    if (read_fully(reader, head, 8) != 8)
        return -1;
    if ((head[0] != 'F' && head[0] != 'C') || head[1] != 'W' || head[2] != 'S')
        return -1;
    movie->fileVersion = head[3];
    movie->fileSize = le32(head + 4);

    Reader zreader;
    Reader capped;
    CappedSource cap = {&zreader, movie->fileSize > 8 ? movie->fileSize - 8 : 0};
    Reader *r = reader;
    if (head[0] == 'C') {
        reader_init_zlibinflate(&zreader, reader);
        std::memset(&capped, 0, sizeof capped);
        capped.read = capped_read;
        capped.internal = &cap;
        capped.bitpos = 8;
        r = &capped;
    }
    reader_GetRect(r, &movie->movieSize);
    U8 rate[4] = {0, 0, 0, 0};
    read_fully(r, rate, 4);
    movie->frameRate = static_cast<U16>(rate[0] | rate[1] << 8);
    movie->frameCount = static_cast<U16>(rate[2] | rate[3] << 8);

    // A sprite's tags are those of its data, as players read them: its End,
    // or the end of its data (where an End is added), ends them, and what
    // its data holds after its End is passed over. The end of the file ends
    // the sprites still open.
    std::vector<uint64_t> sprite_ends;
    Tag *last = nullptr;
    auto append = [&](Tag *t) {
        if (!last)
            movie->firstTag = t;
        last = t;
    };
    for (;;) {
        while (!sprite_ends.empty() && static_cast<uint64_t>(r->pos) >= sprite_ends.back()) {
            append(swf_InsertTag(last, TAG_END));
            sprite_ends.pop_back();
        }
        U32 declared;
        Tag *t = read_tag(r, last, &declared);
        if (!t)
            break;
        append(t);
        if (t->id == TAG_FILEATTRIBUTES) {
            swf_SetTagPos(t, 0);
            movie->fileAttributes = swf_GetU32(t);
        } else if (t->id == TAG_DEFINESPRITE) {
            sprite_ends.push_back(static_cast<uint64_t>(r->pos) - t->len + declared);
        } else if (t->id == TAG_END && !sprite_ends.empty()) {
            uint64_t end = sprite_ends.back();
            sprite_ends.pop_back();
            uint64_t at = static_cast<uint64_t>(r->pos);
            if (at < end)
                skip_bytes(r, static_cast<U32>(std::min<uint64_t>(end - at, 0xFFFFFFFFu)));
        }
    }
    for (; !sprite_ends.empty(); sprite_ends.pop_back())
        append(swf_InsertTag(last, TAG_END));
    int count = r->pos;
    if (r == &capped && zreader.internal)
        zreader.dealloc(&zreader);
    return count;
}

int swf_ReadSWF(int fd, Movie *movie)
{
    Reader reader;
    reader_init_filereader(&reader, fd);
    int ret = swf_ReadSWF2(&reader, movie);
    reader.dealloc(&reader); // the descriptor stays open
    return ret;
}

Movie *swf_OpenSWF(const char *path)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "Failed to open %s\n", path);
        return nullptr;
    }
    Movie *movie = static_cast<Movie *>(jal_calloc(sizeof(Movie)));
    swf_ReadSWF(fd, movie);
    close(fd);
    return movie;
}

int swf_ReadABCfile(const char *path, Movie *movie)
{
    std::memset(movie, 0, sizeof *movie);
    movie->fileVersion = 9;
    movie->fileAttributes = 8;
    // Without a mapping (memfile_open has said why) the movie stays empty.
    MemFile *file = memfile_open(path);
    if (!file)
        return -1;
    if (file->len > 0x7FFFFF00) {
        std::fprintf(stderr, "jalswf: %s is too large\n", path);
        memfile_close(file);
        return -1;
    }
    movie->firstTag = swf_InsertTag(nullptr, TAG_RAWABC);
    swf_SetBlock(movie->firstTag, static_cast<const U8 *>(file->data), static_cast<int>(file->len));
    memfile_close(file);
    return 0;
}

// ---------------------------------------------------------------------------
// Writing

static bool always_long(U16 id)
{
    return id == TAG_DEFINEBITS || id == TAG_SOUNDSTREAMBLOCK || id == TAG_DEFINEBITSLOSSLESS ||
           id == TAG_DEFINEBITSJPEG2 || id == TAG_DEFINEBITSJPEG3 || id == TAG_DEFINEBITSLOSSLESS2;
}

int swf_TagHeaderSize(U16 id, U32 len)
{
    if (id == TAG_PACKED)
        return 0;
    return len <= 62 && !always_long(id) ? 2 : 6;
}

int swf_SetTagHeader(U8 *out, U16 id, U32 len)
{
    int size = swf_TagHeaderSize(id, len);
    U16 code = static_cast<U16>(id << 6 | (size == 2 ? len : 63));
    if (size) {
        out[0] = static_cast<U8>(code);
        out[1] = static_cast<U8>(code >> 8);
    }
    if (size == 6) {
        out[2] = static_cast<U8>(len);
        out[3] = static_cast<U8>(len >> 8);
        out[4] = static_cast<U8>(len >> 16);
        out[5] = static_cast<U8>(len >> 24);
    }
    return size;
}

U32 swf_DefineSprite_GetRealSize(Tag *tag)
{
    if (tag->len > 4)
        return tag->len;
    U32 size = tag->len;
    for (Tag *t = tag->next; t && t->id != TAG_DEFINESPRITE; t = t->next) {
        size += t->len + swf_TagHeaderSize(t->id, t->len);
        if (t->id == TAG_END)
            break;
    }
    return size;
}

static bool put(Writer *w, const void *data, int n)
{
    return w->write(w, data, n) == n;
}

int swf_WriteTag2(Writer *writer, Tag *tag)
{
    if (!tag)
        return -1;
    if (tag->len && !tag->data) {
        std::fprintf(stderr, "WriteTag(): Tag Data Error, id=%i\n", tag->id);
        return -1;
    }
    U32 len = tag->id == TAG_DEFINESPRITE ? swf_DefineSprite_GetRealSize(tag) : tag->len;
    U8 h[6];
    int headsize = swf_SetTagHeader(h, tag->id, len);
    if (writer) {
        if (headsize == 2 && !put(writer, h, 2)) {
            std::fprintf(stderr, "WriteTag() failed: Short Header.\n");
            return -1;
        }
        if (headsize == 6 && !put(writer, h, 2)) {
            std::fprintf(stderr, "WriteTag() failed: Long Header (1).\n");
            return -1;
        }
        if (headsize == 6 && !put(writer, h + 2, 4)) {
            std::fprintf(stderr, "WriteTag() failed: Long Header (2).\n");
            return -1;
        }
        if (tag->len && !put(writer, tag->data, static_cast<int>(tag->len))) {
            std::fprintf(stderr, "WriteTag() failed: Data.\n");
            return -1;
        }
    }
    return static_cast<int>(tag->len) + headsize;
}

int swf_WriteTag(int fd, Tag *tag)
{
    if (fd < 0)
        return swf_WriteTag2(nullptr, tag);
    Writer w;
    writer_init_filewriter(&w, fd);
    int ret = swf_WriteTag2(&w, tag);
    if (w.finish(&w) < 0)
        ret = -1;
    return ret;
}

namespace
{

struct ScriptKinds {
    bool as2 = false, as3 = false;

    // A tag of the code and data: ActionScript 1/2 in frame actions, init
    // actions and clip actions, ActionScript 3 in DoABC; and the same in
    // the tags of a folded sprite, and of the sprites in it (to a depth no
    // real movie reaches).
    void look(U16 code, const U8 *data, U32 len, int depth = 0)
    {
        if (code == TAG_DOACTION || code == TAG_DOINITACTION ||
            (code == TAG_PLACEOBJECT2 && len && (data[0] & 0x80)))
            as2 = true;
        if (code == TAG_DOABC)
            as3 = true;
        if (code != TAG_DEFINESPRITE || len <= 4 || depth >= 64)
            return;
        for (U32 at = 4; at + 2 <= len;) {
            U16 head = static_cast<U16>(data[at] | data[at + 1] << 8);
            U32 n = head & 63;
            at += 2;
            if (n == 63) {
                if (at + 4 > len)
                    return;
                n = le32(data + at);
                at += 4;
            }
            if (n > len - at)
                return;
            look(static_cast<U16>(head >> 6), data + at, n, depth + 1);
            at += n;
        }
    }
};

} // namespace

// Puts the FileAttributes tag first in movies of version 9 and above. Without
// a writer it only gives the size of what it would write.
static int WriteExtraTags(Movie *movie, Writer *writer)
{
    ScriptKinds kinds;
    Tag *attributes = nullptr;
    for (Tag *t = movie->firstTag; t; t = t->next) {
        kinds.look(t->id, t->data, t->len);
        if (t->id == TAG_FILEATTRIBUTES)
            attributes = t;
    }
    bool as2 = kinds.as2, as3 = kinds.as3;
    if (as2 && as3)
        std::fprintf(stderr, "Warning: File contains both flash 8 and flash 9 actionscript\n");
    if (movie->fileVersion <= 8)
        return 0;

    Tag *own = nullptr;
    U32 flags;
    if (!attributes) {
        flags = as3 || !as2 ? movie->fileAttributes | 8 : movie->fileAttributes & ~8u;
    } else if (movie->fileAttributes) {
        swf_SetTagPos(attributes, 0);
        flags = (attributes->len >= 4 ? swf_GetU32(attributes) : 0) | movie->fileAttributes;
    } else {
        return writer ? (swf_WriteTag2(writer, attributes) < 0 ? -1 : 0) : swf_WriteTag2(nullptr, attributes);
    }
    if (!writer)
        return 6;
    own = swf_InsertTag(nullptr, TAG_FILEATTRIBUTES);
    swf_SetU32(own, flags);
    int ret = swf_WriteTag2(writer, own);
    swf_DeleteTag(nullptr, own);
    return ret < 0 ? -1 : 0;
}

static void header_body(Tag *t, const Movie *movie)
{
    swf_SetRect(t, &movie->movieSize);
    swf_SetU16(t, movie->frameRate);
    swf_SetU16(t, movie->frameCount);
}

// Everything after the first 8 bytes of the file: the header body (the
// rectangle, rate and count, in body), the FileAttributes tag and the tags.
// With release, each tag is freed once it is written, and the memory of
// the freed tags goes back to the system every few megabytes.
static bool write_body(Writer *w, Movie *movie, const Tag *body, bool release)
{
    int ret = w->write(w, body->data, static_cast<int>(body->len));
    if (ret != static_cast<int>(body->len)) {
        std::fprintf(stderr, "ret:%d\n", ret);
        std::perror("write:");
        std::fprintf(stderr, "WriteSWF() failed: Header.\n");
        return false;
    }
    if (movie->firstTag && !no_extra_tags && WriteExtraTags(movie, w) != 0)
        return false;
    const U32 kTrimEvery = 8 << 20;
    U32 freed = 0;
    for (Tag *t = movie->firstTag; t;) {
        if (!(t->id == TAG_FILEATTRIBUTES && !no_extra_tags) && swf_WriteTag2(w, t) < 0)
            return false;
        if (!release) {
            t = t->next;
            continue;
        }
        freed += t->memsize;
        t = swf_DeleteTag(movie, t);
        if (freed >= kTrimEvery) {
            jal_trim();
            freed = 0;
        }
    }
    if (release)
        jal_trim();
    return true;
}

// The largest body that is compressed in one call; a larger one (beyond what
// one allocation takes) goes through the deflating stream.
const U32 kWholeBody = 0x70000000;

// The bytes of the movie's tags that are compressed already: images (JPEG
// data, or the zlib stream of a lossless bitmap), sounds in a coded format
// (all but the two forms of plain samples) and video frames.
static size_t packed_payload(const Movie *movie)
{
    size_t n = 0;
    for (const Tag *t = movie->firstTag; t; t = t->next) {
        bool coded_sound =
            t->id == TAG_DEFINESOUND && t->len > 2 && (t->data[2] >> 4) != 0 && (t->data[2] >> 4) != 3;
        if (swf_isImageTag(t) || coded_sound || t->id == TAG_VIDEOFRAME)
            n += t->len;
    }
    return n;
}

// Level 12 spends its time on the data that is compressed already and finds
// its gain in the rest. Over the 2.5 MB body of a movie of one 1000x1000
// PNG image, all but a few bytes of it a bitmap's zlib stream, libdeflate's
// level 12 takes 87 ms against level 9's 32 ms and saves 0.12% (2,478,317
// bytes against 2,481,390; zlib's level 9 gives 2,488,348); over 232 kB of
// JPEG data it takes 14.7 ms against 4.6 and saves 0.27%, over 615 kB of
// JPEG noise 24 ms against 11.5 and 0.03%. Over the body of an animation of
// shapes and placements both levels take the same time (200 ms for 1.7 MB)
// and level 12 saves 1.1%. A body of which at least 90% is compressed data
// takes level 9, which then gives up at most about 0.4% of it; a body that
// zlib compresses as well is too small for the levels to differ in time.
static DeflateLevel movie_level(const Movie *movie, size_t bodylen)
{
    if (bodylen <= DEFLATE_BOTH_BELOW)
        return DEFLATE_MOVIE;
    return packed_payload(movie) >= bodylen / 10 * 9 ? DEFLATE_PACKED_MOVIE : DEFLATE_MOVIE;
}

// The body gathered in one block of its measured size, then compressed and
// written piece by piece.
static bool write_compressed(Writer *writer, Movie *movie, const Tag *head, U32 bodylen, bool release)
{
    DeflateLevel level = movie_level(movie, bodylen);
    Owned<U8, jal_free> body(static_cast<U8 *>(jal_alloc(static_cast<int>(bodylen))));
    Writer mem;
    writer_init_memwriter(&mem, body.get(), static_cast<int>(bodylen));
    bool ok = write_body(&mem, movie, head, release);
    jal_check(!ok || mem.pos == static_cast<int>(bodylen));
    mem.finish(&mem);
    if (!ok)
        return false;
    return deflate_stream(level, body.get(), bodylen, DEFLATE_SEGMENT,
                          [writer](const void *data, size_t n) { return put(writer, data, static_cast<int>(n)); });
}

static int write_movie(Writer *writer, Movie *movie, bool release)
{
    if (!movie || !writer)
        return -1;

    // Measure, and count the frames of the main timeline.
    U32 tagsize = 0;
    int frames = 0;
    if (movie->firstTag) {
        if (!no_extra_tags) {
            int extra = WriteExtraTags(movie, nullptr);
            if (extra < 0)
                return -1;
            tagsize = static_cast<U32>(extra);
        }
        int depth = 0;
        for (Tag *t = movie->firstTag; t; t = t->next) {
            if (t->id == TAG_FILEATTRIBUTES && !no_extra_tags)
                continue;
            int n = swf_WriteTag2(nullptr, t);
            if (n < 0)
                return -1;
            tagsize += static_cast<U32>(n);
            if (t->id == TAG_DEFINESPRITE && t->len <= 4) {
                depth++;
            } else if (t->id == TAG_END && depth > 0) {
                depth--;
            } else if (depth == 0) {
                if (t->id == TAG_SHOWFRAME)
                    frames++;
                else if (t->id == TAG_END && t->prev && t->prev->id != TAG_SHOWFRAME)
                    frames++;
            }
        }
    }

    Tag *body = swf_InsertTag(nullptr, 0);
    header_body(body, movie);
    U32 total = body->len + tagsize + (movie->compressed == 8 ? 0 : 8);
    if (tagsize) {
        movie->fileSize = total;
        movie->frameCount = static_cast<U16>(frames);
    }
    swf_ResetTag(body, 0);
    header_body(body, movie);

    int start = writer->pos;
    bool compress = false;
    bool ok = true;
    if (movie->compressed != 8) {
        compress = movie->compressed == 1 || (movie->compressed == 0 && movie->fileVersion > 5);
        U8 head[8] = {static_cast<U8>(compress ? 'C' : 'F'),
                      'W',
                      'S',
                      movie->fileVersion,
                      static_cast<U8>(movie->fileSize),
                      static_cast<U8>(movie->fileSize >> 8),
                      static_cast<U8>(movie->fileSize >> 16),
                      static_cast<U8>(movie->fileSize >> 24)};
        ok = put(writer, head, 8);
    }
    U32 bodylen = total - (movie->compressed == 8 ? 0 : 8);
    if (ok && compress && bodylen <= kWholeBody) {
        ok = write_compressed(writer, movie, body, bodylen, release);
    } else if (ok && compress) {
        Writer zwriter;
        writer_init_zlibdeflate(&zwriter, writer);
        ok = write_body(&zwriter, movie, body, release);
        if (zwriter.finish(&zwriter) < 0)
            ok = false;
    } else if (ok) {
        ok = write_body(writer, movie, body, release);
    }
    swf_DeleteTag(nullptr, body);
    if (!ok)
        return -1;
    return compress ? writer->pos - start : static_cast<int>(total);
}

int swf_WriteSWF2(Writer *writer, Movie *movie)
{
    return write_movie(writer, movie, false);
}

static int write_to(int fd, Movie *movie, bool release)
{
    // What the program freed before goes back as well: the movie is about
    // to need room of its size once more.
    if (release)
        jal_trim();
    Writer w;
    if (fd < 0)
        writer_init_nullwriter(&w);
    else
        writer_init_filewriter(&w, fd);
    int ret = write_movie(&w, movie, release);
    if (w.finish(&w) < 0)
        ret = -1;
    return ret;
}

int swf_WriteSWF(int fd, Movie *movie)
{
    return write_to(fd, movie, false);
}

int swf_WriteSWFAndFree(int fd, Movie *movie)
{
    int ret = write_to(fd, movie, true);
    if (movie)
        swf_FreeTags(movie);
    return ret;
}

int swf_WriteHeader2(Writer *writer, Movie *movie)
{
    if (!movie)
        return -1;
    Movie copy = *movie;
    copy.firstTag = nullptr;
    return swf_WriteSWF2(writer, &copy);
}

int swf_WriteHeader(int fd, Movie *movie)
{
    if (!movie)
        return -1;
    Movie copy = *movie;
    copy.firstTag = nullptr;
    return swf_WriteSWF(fd, &copy);
}

int swf_WriteCGI(Movie *movie)
{
    int len = swf_WriteSWF(-1, movie);
    if (len < 0)
        return -1;
    char header[256];
    int n = std::snprintf(header, sizeof header,
                          "Content-type: application/x-shockwave-flash\n"
                          "Accept-Ranges: bytes\n"
                          "Content-Length: %d\n"
                          "Expires: Thu, 13 Apr 2000 23:59:59 GMT\n"
                          "\n",
                          len);
    std::fflush(stdout);
    Writer w;
    writer_init_filewriter(&w, STDOUT_FILENO);
    bool ok = put(&w, header, n);
    if (w.finish(&w) < 0 || !ok)
        return -1;
    return swf_WriteSWF(STDOUT_FILENO, movie);
}

int swf_SaveSWF(Movie *movie, const char *path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        std::perror(path);
        return 0;
    }
    int ret = swf_WriteSWF(fd, movie);
    if (close(fd) < 0)
        ret = -1;
    if (ret < 0) {
        std::fprintf(stderr, "Unable to write output file: %s\n", path);
        return 0;
    }
    return 1;
}

Movie *swf_CopySWF(const Movie *movie)
{
    Movie *copy = static_cast<Movie *>(jal_alloc(sizeof(Movie)));
    *copy = *movie;
    copy->firstTag = nullptr;
    Tag *last = nullptr;
    for (const Tag *t = movie->firstTag; t; t = t->next) {
        last = swf_CopyTag(last, t);
        if (!copy->firstTag)
            copy->firstTag = last;
    }
    return copy;
}
