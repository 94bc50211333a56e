/*
 * Implements byte streams as Reader and Writer records of function pointers over files, memory,
 * zlib data and a null device, with bits, integers, floats and strings coded on top. An init
 * function sets the callbacks and puts the kind's own state into `internal`; the coding functions
 * reach the bytes only through read and write, so they work with each kind. The zlib streams are
 * layers that pull from or push to another stream, which must stay valid while they run. Bits
 * collect in mybyte and bitpos, apart from byte access, so resetbits belongs between bit and byte
 * access and, for a Writer, before finish.
 */
#include "base/bitio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "base/mem.h"

namespace
{

constexpr int ZLIB_BUFFER_SIZE = 16384;

struct MemRegion {
    // The caller's memory: only this record is allocated and freed here.
    unsigned char *data;
    int length;
};

// A file writer collects small writes and hands them to write(2) in pieces
// of this size; a larger write goes out at once.
constexpr int FILE_BUFFER_SIZE = 256 * 1024;

struct FileState {
    int fd;
    // Set only when the writer opened the file itself; finish then closes it.
    unsigned char close;
    bool failed;            // a write came up short; finish reports it
    unsigned char *buffer;  // made by the first write it takes
    // Bytes waiting in buffer; they reach the file with a later write or at finish.
    int used;
};

struct GrowMemState {
    unsigned char *data; // null once given away
    // Allocated bytes; the writer's pos tells how many of them are filled.
    int size;
    int grow;
};

// State of either direction: one of reader and writer is set, the other stays null. The buffer is
// on the compressed side, input when inflating and output when deflating.
struct ZlibStreamState {
    z_stream zs;
    Reader *reader; // the source of an inflating Reader
    Writer *writer; // the target of a deflating Writer
    bool failed;    // the target accepted fewer bytes than it was given
    unsigned char buffer[ZLIB_BUFFER_SIZE];
};

// The descriptor itself is stored in the pointer, so a file reader has no state to free.
int reader_fd(Reader *r)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(r->internal));
}

void reader_clear(Reader *r)
{
    memset(r, 0, sizeof(*r));
}

// A bitpos of 8 marks mybyte as used up, so the first bit read fetches a byte. The callbacks are
// not touched here.
void reader_setup(Reader *r, int type, void *internal)
{
    r->internal = internal;
    r->type = type;
    r->mybyte = 0;
    r->bitpos = 8;
    r->pos = 0;
}

// zlib's init calls look at the allocator fields of z_stream, which must be null to select its own
// allocator.
void *zeroed(size_t n)
{
    return jal_calloc(static_cast<int>(n));
}

} // namespace

void zlib_error(int code, const char *label, z_stream_s *zs)
{
    // zlib leaves msg null for some errors, and callers may pass no stream at all.
    const char *m = zs && zs->msg ? zs->msg : "unknown";
    fprintf(stderr, "%s: zlib error (%d): last zlib error: %s\n", label, code, m);
    if (errno)
        perror("errno:");
    jal_exit(1);
}

// ---- file reader ----

int reader_fileread(Reader *r, void *data, int len)
{
    int fd = reader_fd(r);
    int got = 0;
    char *p = static_cast<char *>(data);
    // read(2) may give less than asked, so this repeats until len bytes, the end or an error. An
    // error after some bytes gives the short count: with 60 of 100 read it returns 60, and -1 is
    // kept for a failure before the first byte.
    while (got < len) {
        ssize_t n = read(fd, p + got, static_cast<size_t>(len - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (got == 0)
                return -1;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<int>(n);
    }
    r->pos += got;
    return got;
}

int reader_fileread_seek(Reader *r, int pos)
{
    off_t o = lseek(reader_fd(r), pos, SEEK_SET);
    return o < 0 || o > INT_MAX ? -1 : static_cast<int>(o);
}

void reader_fileread_dealloc(Reader *r)
{
    // Closes only what reader_init_filereader2 opened. This must come before the clear, which
    // wipes both type and descriptor.
    if (r->type == READER_TYPE_FILE2 && reader_fd(r) >= 0)
        close(reader_fd(r));
    reader_clear(r);
}

void reader_init_filereader(Reader *r, int fd)
{
    r->read = reader_fileread;
    r->seek = reader_fileread_seek;
    r->dealloc = reader_fileread_dealloc;
    reader_setup(r, READER_TYPE_FILE, reinterpret_cast<void *>(static_cast<intptr_t>(fd)));
}

// The reader is set up even when open fails: the returned -1 tells the caller, reads then give -1
// and dealloc skips the close. The type is set last because the shared init writes
// READER_TYPE_FILE.
int reader_init_filereader2(Reader *r, const char *path)
{
    int fd = open(path, O_RDONLY);
    reader_init_filereader(r, fd);
    r->type = READER_TYPE_FILE2;
    return fd;
}

// ---- memory reader ----

int reader_memread(Reader *r, void *data, int len)
{
    MemRegion *m = static_cast<MemRegion *>(r->internal);
    // With length 10 and pos 8, a request for 4 bytes gives 2 and the next one 0.
    int n = m->length - r->pos;
    if (len < n)
        n = len;
    if (n <= 0)
        return 0;
    memcpy(data, m->data + r->pos, static_cast<size_t>(n));
    r->pos += n;
    return n;
}

int reader_memseek(Reader *r, int pos)
{
    MemRegion *m = static_cast<MemRegion *>(r->internal);
    // The position just past the last byte is allowed; a read there gives 0.
    if (pos < 0 || pos > m->length)
        return -1;
    r->pos = pos;
    return pos;
}

void reader_memread_dealloc(Reader *r)
{
    free(r->internal);
    reader_clear(r);
}

// The bytes are not copied, so they must stay valid as long as the reader is used. A negative
// length counts as empty.
void reader_init_memreader(Reader *r, const void *data, int length)
{
    MemRegion *m = static_cast<MemRegion *>(malloc(sizeof(MemRegion)));
    if (!m)
        jal_out_of_memory(sizeof(MemRegion));
    m->data = static_cast<unsigned char *>(const_cast<void *>(data));
    m->length = length < 0 ? 0 : length;
    r->read = reader_memread;
    r->seek = reader_memseek;
    r->dealloc = reader_memread_dealloc;
    reader_setup(r, READER_TYPE_MEM, m);
}

// ---- inflating reader ----

namespace
{

// Ends the program through zlib_error; the stream state is released first,
// so that an exit hook that unwinds (a fuzz or test driver) leaves nothing
// behind. The message and errno are the failed call's.
[[noreturn]] void failInflate(Reader *r, int code, const char *label)
{
    int saved = errno;
    ZlibStreamState *z = static_cast<ZlibStreamState *>(r->internal);
    // Copied because the message is printed after the state is freed.
    z_stream failed = z->zs;
    inflateEnd(&z->zs);
    jal_free(z);
    r->internal = nullptr;
    errno = saved;
    zlib_error(code, label, &failed);
}

} // namespace

// Gives len bytes unless the stream ends first. Unused input stays in the buffer between calls,
// and an error in the data ends the program instead of returning.
int reader_zlibinflate(Reader *r, void *data, int len)
{
    ZlibStreamState *z = static_cast<ZlibStreamState *>(r->internal);
    if (!z || len <= 0)
        return 0;
    z->zs.next_out = static_cast<Bytef *>(data);
    z->zs.avail_out = static_cast<uInt>(len);
    int count = len;
    while (true) {
        int flush = Z_NO_FLUSH;
        if (z->zs.avail_in == 0) {
            // Reads ahead in blocks, so after the stream's end the source may already stand beyond
            // the compressed data.
            int n = z->reader->read(z->reader, z->buffer, ZLIB_BUFFER_SIZE);
            if (n <= 0) {
                // End of input (an error of the source counts as its end):
                // the stream must complete now.
                n = 0;
                flush = Z_FINISH;
            }
            z->zs.next_in = z->buffer;
            z->zs.avail_in = static_cast<uInt>(n);
        }
        int ret = inflate(&z->zs, flush);
        if (ret != Z_OK && ret != Z_STREAM_END)
            failInflate(r, ret, "bitio:inflate_inflate");
        if (ret == Z_STREAM_END) {
            // avail_out is the room left over: with len 100 and 30 left, 70 bytes were made.
            count = len - static_cast<int>(z->zs.avail_out);
            ret = inflateEnd(&z->zs);
            if (ret != Z_OK)
                failInflate(r, ret, "bitio:inflate_end");
            jal_free(z);
            // The null marks the end: later reads give 0, and dealloc has nothing more to release.
            r->internal = nullptr;
            break;
        }
        if (z->zs.avail_out == 0)
            break;
    }
    r->pos += count;
    return count;
}

int reader_zlibseek(Reader *, int)
{
    fprintf(stderr, "Erro: seeking not supported for zlib streams");
    return -1;
}

void reader_zlibinflate_dealloc(Reader *r)
{
    ZlibStreamState *z = static_cast<ZlibStreamState *>(r->internal);
    if (z) {
        inflateEnd(&z->zs);
        jal_free(z);
    }
    reader_clear(r);
}

// The source stays the caller's; dealloc releases the zlib state but not the source.
void reader_init_zlibinflate(Reader *r, Reader *source)
{
    ZlibStreamState *z = static_cast<ZlibStreamState *>(zeroed(sizeof(ZlibStreamState)));
    z->reader = source;
    int ret = inflateInit(&z->zs);
    if (ret != Z_OK)
        zlib_error(ret, "bitio:inflate_init", &z->zs);
    r->read = reader_zlibinflate;
    r->seek = reader_zlibseek;
    r->dealloc = reader_zlibinflate_dealloc;
    reader_setup(r, READER_TYPE_ZLIB, z);
}

// ---- null reader ----

int reader_nullread(Reader *, void *data, int len)
{
    if (len <= 0)
        return 0;
    // Zeros without end: a loop that reads until it gets 0 bytes would not stop on this reader.
    memset(data, 0, static_cast<size_t>(len));
    return len;
}

int reader_nullseek(Reader *, int pos)
{
    return pos;
}

void reader_nullread_dealloc(Reader *r)
{
    reader_clear(r);
}

void reader_init_nullreader(Reader *r)
{
    r->read = reader_nullread;
    r->seek = reader_nullseek;
    r->dealloc = reader_nullread_dealloc;
    reader_setup(r, READER_TYPE_NULL, nullptr);
}

// ---- writers ----

namespace
{

void writer_setup(Writer *w, int type, void *internal, int (*write)(Writer *, const void *, int),
                  void (*flush)(Writer *), int (*finish)(Writer *))
{
    // Also starts bitpos at 0. A writer counts the bits already filled in mybyte, so 0 means empty
    // here, while a reader starts at 8.
    memset(w, 0, sizeof(*w));
    w->write = write;
    w->flush = flush;
    w->finish = finish;
    w->internal = internal;
    w->type = type;
}

} // namespace

void dummy_flush(Writer *) {}

// ---- file writer ----

namespace
{

// Writes all of the bytes unless the file takes no more; gives the count
// written, after the message when it falls short.
int write_fully(FileState *f, const unsigned char *p, int len)
{
    int done = 0;
    while (done < len) {
        // write(2) may take only part of the bytes, so the rest is offered again; an interrupted
        // call is simply repeated.
        ssize_t n = write(f->fd, p + done, static_cast<size_t>(len - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int>(n);
    }
    if (done < len) {
        fprintf(stderr, "Error writing to file: %d/%d", done, len);
        // Nothing resets this, so later writes are refused and finish returns -1.
        f->failed = true;
    }
    return done;
}

bool flush_buffer(FileState *f)
{
    int used = f->used;
    // Cleared before writing, so bytes the file refused are dropped and finish does not try them a
    // second time.
    f->used = 0;
    return !used || write_fully(f, f->buffer, used) == used;
}

} // namespace

// Bytes that fit the buffer are taken into it. Once the file has refused
// bytes, it takes none; a write that fails at once (no file) gives the count
// written, as one that goes past the buffer does.
int writer_filewrite_write(Writer *w, const void *data, int len)
{
    FileState *f = static_cast<FileState *>(w->internal);
    if (len <= 0 || f->failed)
        return 0;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    // Held bytes go out first to keep the order. With 262140 held and 10 more coming, the sum
    // passes 262144, so the buffer is written and the 10 bytes start it anew.
    if (f->used + len > FILE_BUFFER_SIZE && !flush_buffer(f))
        return 0;
    int done;
    if (len >= FILE_BUFFER_SIZE || f->fd < 0) {
        done = write_fully(f, p, len);
    } else {
        if (!f->buffer)
            f->buffer = static_cast<unsigned char *>(jal_alloc(FILE_BUFFER_SIZE));
        memcpy(f->buffer + f->used, p, static_cast<size_t>(len));
        f->used += len;
        done = len;
    }
    w->pos += done;
    return done;
}

int writer_filewrite_finish(Writer *w)
{
    FileState *f = static_cast<FileState *>(w->internal);
    int result = 0;
    if (f) {
        // The flush must come before the close. The result gathers a failure of an earlier write,
        // of this last flush or of the close.
        if (!flush_buffer(f) || f->failed)
            result = -1;
        if (f->close && close(f->fd) != 0)
            result = -1;
        jal_free(f->buffer);
        free(f);
    }
    memset(w, 0, sizeof(*w));
    return result;
}

// The descriptor stays the caller's, and finish leaves it open.
void writer_init_filewriter(Writer *w, int fd)
{
    FileState *f = static_cast<FileState *>(malloc(sizeof(FileState)));
    if (!f)
        jal_out_of_memory(sizeof(FileState));
    f->fd = fd;
    f->close = 0;
    f->failed = false;
    f->buffer = nullptr;
    f->used = 0;
    writer_setup(w, WRITER_TYPE_FILE, f, writer_filewrite_write, nullptr, writer_filewrite_finish);
}

int writer_init_filewriter2(Writer *w, const char *path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        perror(path);
    writer_init_filewriter(w, fd);
    // Set after the init, which clears it. It stays 0 when open failed, so finish does not close
    // -1.
    static_cast<FileState *>(w->internal)->close = fd >= 0;
    return fd;
}

// ---- memory writer ----

int writer_memwrite_write(Writer *w, const void *data, int len)
{
    MemRegion *m = static_cast<MemRegion *>(w->internal);
    // Writing stops at the capacity without a message: with capacity 10 and pos 8, 4 bytes are cut
    // to 2, and only the returned count tells.
    int n = m->length - w->pos;
    if (len < n)
        n = len;
    if (n <= 0)
        return 0;
    memcpy(m->data + w->pos, data, static_cast<size_t>(n));
    w->pos += n;
    return n;
}

int writer_memwrite_finish(Writer *w)
{
    // Frees the record, not the caller's memory. pos is kept, so the number of bytes written can
    // still be read afterwards.
    free(w->internal);
    w->internal = nullptr;
    return 0;
}

void writer_init_memwriter(Writer *w, void *data, int capacity)
{
    MemRegion *m = static_cast<MemRegion *>(malloc(sizeof(MemRegion)));
    if (!m)
        jal_out_of_memory(sizeof(MemRegion));
    m->data = static_cast<unsigned char *>(data);
    m->length = capacity < 0 ? 0 : capacity;
    writer_setup(w, WRITER_TYPE_MEM, m, writer_memwrite_write, dummy_flush, writer_memwrite_finish);
}

// ---- deflating writer ----

namespace
{

ZlibStreamState *deflate_state(Writer *w)
{
    // Checked before the cast, because other kinds of writer keep a different record in
    // `internal`.
    if (w->type != WRITER_TYPE_ZLIB) {
        fprintf(stderr, "Wrong writer ID (writer not initialized?)\n");
        return nullptr;
    }
    if (!w->internal) {
        fprintf(stderr, "zlib not initialized!\n");
        return nullptr;
    }
    return static_cast<ZlibStreamState *>(w->internal);
}

// Passes what zlib put into the buffer on to the target; pos counts only the
// bytes the target took.
void pass_on(Writer *w, ZlibStreamState *z)
{
    // avail_out is the free room: 16000 free of 16384 means 384 bytes to pass on.
    int n = ZLIB_BUFFER_SIZE - static_cast<int>(z->zs.avail_out);
    if (n > 0) {
        int done = z->writer->write(z->writer, z->buffer, n);
        if (done > 0)
            w->pos += done;
        if (done != n)
            z->failed = true;
    }
    // The whole buffer is offered to zlib again, even after a failure, so that the deflate loops
    // can go on to their end.
    z->zs.next_out = z->buffer;
    z->zs.avail_out = ZLIB_BUFFER_SIZE;
}

} // namespace

// Returns the count of input bytes taken, while pos counts compressed bytes passed on. pos may
// lag, since zlib holds data back until it has enough or is flushed. Once the target has refused
// bytes, each further nonempty write gives -1.
int writer_zlibdeflate_write(Writer *w, const void *data, int len)
{
    ZlibStreamState *z = deflate_state(w);
    if (!z || len <= 0)
        return 0;
    z->zs.next_in = static_cast<Bytef *>(const_cast<void *>(data));
    z->zs.avail_in = static_cast<uInt>(len);
    // deflate stops when its output is full; pass_on makes room, and the loop goes on until the
    // input is used up.
    while (z->zs.avail_in) {
        int ret = deflate(&z->zs, Z_NO_FLUSH);
        if (ret != Z_OK)
            zlib_error(ret, "bitio:deflate_deflate", &z->zs);
        pass_on(w, z);
    }
    return z->failed ? -1 : len;
}

void writer_zlibdeflate_flush(Writer *w)
{
    ZlibStreamState *z = deflate_state(w);
    if (!z)
        return;
    z->zs.next_in = nullptr;
    z->zs.avail_in = 0;
    // Repeated while zlib fills the whole buffer, so that nothing of the
    // flushed block stays behind.
    do {
        int ret = deflate(&z->zs, Z_SYNC_FLUSH);
        // Z_BUF_ERROR only says that there was nothing left to do, as when the round before filled
        // the buffer exactly.
        if (ret != Z_OK && ret != Z_BUF_ERROR)
            zlib_error(ret, "bitio:deflate_flush", &z->zs);
        bool full = z->zs.avail_out == 0;
        pass_on(w, z);
        if (!full)
            break;
    } while (true);
}

// Writes the end of the zlib stream and frees the state. The target is not finished, so the caller
// does that afterwards.
int writer_zlibdeflate_finish(Writer *w)
{
    ZlibStreamState *z = deflate_state(w);
    if (!z)
        return -1;
    z->zs.next_in = nullptr;
    z->zs.avail_in = 0;
    int ret;
    do {
        ret = deflate(&z->zs, Z_FINISH);
        if (ret != Z_OK && ret != Z_STREAM_END)
            zlib_error(ret, "bitio:deflate_finish", &z->zs);
        // Z_OK from Z_FINISH means the output ran full with more to come, so each round empties
        // the buffer until Z_STREAM_END.
        pass_on(w, z);
    } while (ret != Z_STREAM_END);
    ret = deflateEnd(&z->zs);
    if (ret != Z_OK)
        zlib_error(ret, "bitio:deflate_end", &z->zs);
    // Read before the state that holds it is freed.
    bool failed = z->failed;
    jal_free(z);
    memset(w, 0, sizeof(*w));
    return failed ? -1 : 0;
}

void writer_init_zlibdeflate(Writer *w, Writer *target)
{
    ZlibStreamState *z = static_cast<ZlibStreamState *>(zeroed(sizeof(ZlibStreamState)));
    z->writer = target;
    int ret = deflateInit(&z->zs, 9);
    if (ret != Z_OK)
        zlib_error(ret, "bitio:deflate_init", &z->zs);
    // pass_on derives its count from avail_out, so the empty buffer must be in place before the
    // first deflate.
    z->zs.next_out = z->buffer;
    z->zs.avail_out = ZLIB_BUFFER_SIZE;
    writer_setup(w, WRITER_TYPE_ZLIB, z, writer_zlibdeflate_write, writer_zlibdeflate_flush,
                 writer_zlibdeflate_finish);
}

// ---- null writer ----

int writer_nullwrite_write(Writer *w, const void *, int len)
{
    if (len <= 0)
        return 0;
    // Counts without storing, so pos gives the size that the same output would have.
    w->pos += len;
    return len;
}

int writer_nullwrite_finish(Writer *w)
{
    memset(w, 0, sizeof(*w));
    return 0;
}

void writer_init_nullwriter(Writer *w)
{
    writer_setup(w, WRITER_TYPE_NULL, nullptr, writer_nullwrite_write, dummy_flush, writer_nullwrite_finish);
}

// ---- growing memory writer ----

int writer_growmemwrite_write(Writer *w, const void *data, int len)
{
    GrowMemState *g = static_cast<GrowMemState *>(w->internal);
    if (!g->data) {
        fprintf(stderr, "Illegal write operation: data already given away");
        jal_exit(1);
    }
    if (len <= 0)
        return 0;
    // Summed in 64 bits, so a position near the int limit cannot overflow before the check below.
    long long need = static_cast<long long>(w->pos) + len;
    if (need > g->size) {
        // Rounds the missing bytes up to whole steps: with size 4096, grow 16 and need 4130, 34
        // bytes are missing, which makes 3 steps and a new size of 4144.
        long long steps = (need - g->size + g->grow - 1) / g->grow;
        long long size = g->size + steps * g->grow;
        if (size > 0x7FFFFFFF)
            jal_out_of_memory(size);
        g->data = static_cast<unsigned char *>(jal_realloc(g->data, static_cast<int>(size)));
        g->size = static_cast<int>(size);
    }
    memcpy(g->data + w->pos, data, static_cast<size_t>(len));
    w->pos += len;
    return len;
}

int writer_growmemwrite_finish(Writer *w)
{
    GrowMemState *g = static_cast<GrowMemState *>(w->internal);
    if (g) {
        // Null after getmem, where free does nothing; otherwise the collected bytes are lost here.
        free(g->data);
        free(g);
    }
    memset(w, 0, sizeof(*w));
    return 0;
}

// Hands the memory to the caller, who must free it. A write after this ends the program, but
// finish is still needed to release the record.
void *writer_growmemwrite_getmem(Writer *w)
{
    GrowMemState *g = static_cast<GrowMemState *>(w->internal);
    void *data = g->data;
    g->data = nullptr;
    return data;
}

// The memory stays the writer's: the pointer holds until a write that makes it grow, or until
// finish.
void *writer_growmemwrite_memptr(Writer *w, int *len)
{
    GrowMemState *g = static_cast<GrowMemState *>(w->internal);
    if (len)
        *len = w->pos;
    return g->data;
}

void writer_growmemwrite_reset(Writer *w)
{
    // The memory keeps its size and the next write starts over at its beginning.
    w->pos = 0;
    w->mybyte = 0;
    w->bitpos = 0;
}

void writer_init_growingmemwriter(Writer *w, int grow)
{
    GrowMemState *g = static_cast<GrowMemState *>(malloc(sizeof(GrowMemState)));
    if (!g)
        jal_out_of_memory(sizeof(GrowMemState));
    // The first block is 4096 bytes whatever the step; grow counts only from the first
    // enlargement.
    g->size = 4096;
    g->grow = grow > 0 ? grow : 4096;
    g->data = static_cast<unsigned char *>(jal_alloc(g->size));
    writer_setup(w, WRITER_TYPE_GROWING_MEM, g, writer_growmemwrite_write, dummy_flush,
                 writer_growmemwrite_finish);
}

// ---- bits, integers, strings ----

int reader_readbit(Reader *r)
{
    if (r->bitpos == 8) {
        r->read(r, &r->mybyte, 1); // past the end the byte read last stays
        r->bitpos = 0;
    }
    // Highest bit first: the byte 0xA0 gives 1, 0, 1 and then zeros.
    return (r->mybyte >> (7 - r->bitpos++)) & 1;
}

unsigned int reader_readbits(Reader *r, int num)
{
    unsigned int result = 0;
    // The first bit read ends up highest: 1, 0, 1 gives 5. Past 32 bits the earliest ones are
    // shifted out.
    for (int i = 0; i < num; i++)
        result = result << 1 | static_cast<unsigned>(reader_readbit(r));
    return result;
}

// Drops the rest of the current byte. Byte reads go past mybyte, so without this call leftover
// bits would turn up in the next bit read.
void reader_resetbits(Reader *r)
{
    r->mybyte = 0;
    r->bitpos = 8;
}

// The callers here ignore the result and carry on with the zero byte, so a missing byte shows only
// in the message.
static bool read_byte(Reader *r, const char *who, uint8_t *b)
{
    if (r->read(r, b, 1) < 1) {
        fprintf(stderr, "bitio:%s: Read over end of memory region\n", who);
        *b = 0;
        return false;
    }
    return true;
}

uint8_t reader_readU8(Reader *r)
{
    uint8_t b;
    read_byte(r, "reader_readU8", &b);
    return b;
}

// A failed signed read reports itself with the unsigned reader's line.
int8_t reader_readS8(Reader *r)
{
    uint8_t b;
    read_byte(r, "reader_readU8", &b);
    return static_cast<int8_t>(b);
}

uint16_t reader_readU16(Reader *r)
{
    uint8_t lo, hi;
    read_byte(r, "reader_readU16", &lo);
    read_byte(r, "reader_readU16", &hi);
    // Low byte first: 0x34, 0x12 gives 0x1234. Separate statements above fix the order of the two
    // reads.
    return static_cast<uint16_t>(lo | hi << 8);
}

uint32_t reader_readU32(Reader *r)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        uint8_t b;
        read_byte(r, "reader_readU32", &b);
        // The first byte is the lowest: 1, 2, 0, 0 gives 513.
        v |= static_cast<uint32_t>(b) << (8 * i);
    }
    return v;
}

// The bytes of a value as the machine stores it; zero bytes where the
// reader has no more.
template <typename T> static T read_raw(Reader *r)
{
    unsigned char buf[sizeof(T)] = {};
    r->read(r, buf, sizeof(buf));
    T v;
    // Copied, since reading the byte array through a T pointer would break the aliasing rules.
    memcpy(&v, buf, sizeof(v));
    return v;
}

float reader_readFloat(Reader *r)
{
    return read_raw<float>(r);
}

double reader_readDouble(Reader *r)
{
    return read_raw<double>(r);
}

char *reader_readString(Reader *r)
{
    Writer g;
    writer_init_growingmemwriter(&g, 16);
    while (true) {
        uint8_t b;
        if (r->read(r, &b, 1) < 1) {
            // The input ended without a NUL: keep what came and terminate it.
            b = 0;
            g.write(&g, &b, 1);
            break;
        }
        g.write(&g, &b, 1);
        if (!b)
            break;
    }
    // Taken before finish, which would free it. The caller owns the string.
    char *s = static_cast<char *>(writer_growmemwrite_getmem(&g));
    g.finish(&g);
    return s;
}

void writer_writebit(Writer *w, int bit)
{
    // A full byte goes out only when the next bit arrives, so the last one needs writer_resetbits.
    if (w->bitpos == 8) {
        w->write(w, &w->mybyte, 1);
        w->mybyte = 0;
        w->bitpos = 0;
    }
    if (bit & 1)
        w->mybyte |= static_cast<unsigned char>(0x80 >> w->bitpos);
    w->bitpos++;
}

// As many bits at a time as the collecting byte takes; bits beyond the 32
// of the value are zeros.
void writer_writebits(Writer *w, unsigned int value, int num)
{
    while (num > 0) {
        if (w->bitpos == 8) {
            w->write(w, &w->mybyte, 1);
            w->mybyte = 0;
            w->bitpos = 0;
        }
        // Takes the highest remaining bits first. With bitpos 6, the value 5 in 3 bits puts 10
        // into the last two places; the full byte is written, and the remaining 1 becomes 0x80 in
        // the next.
        int k = std::min(8 - w->bitpos, num);
        int shift = num - k;
        // Shifting a 32-bit value by 32 or more is undefined, hence the test: with num 40 the
        // first 8 bits are zeros.
        unsigned bits = shift >= 32 ? 0 : (value >> shift) & ((1u << k) - 1);
        w->mybyte |= static_cast<unsigned char>(bits << (8 - w->bitpos - k));
        w->bitpos = static_cast<unsigned char>(w->bitpos + k);
        num -= k;
    }
}

void writer_resetbits(Writer *w)
{
    // The unfilled low bits of a begun byte go out as zeros; with no bits pending nothing is
    // written. Neither byte writes nor finish look at mybyte.
    if (w->bitpos)
        w->write(w, &w->mybyte, 1);
    w->mybyte = 0;
    w->bitpos = 0;
}

void writer_writeU8(Writer *w, uint8_t v)
{
    w->write(w, &v, 1);
}

void writer_writeU16(Writer *w, uint16_t v)
{
    // Low byte first, as reader_readU16 expects: 0x1234 is written as 0x34, 0x12.
    writer_writeU8(w, static_cast<uint8_t>(v));
    writer_writeU8(w, static_cast<uint8_t>(v >> 8));
}

void writer_writeU32(Writer *w, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        writer_writeU8(w, static_cast<uint8_t>(v >> (8 * i)));
}

void writer_writeFloat(Writer *w, float f)
{
    // The bytes go out in the machine's own order, matching read_raw.
    w->write(w, &f, sizeof(f));
}

void writer_writeDouble(Writer *w, double d)
{
    w->write(w, &d, sizeof(d));
}

void writer_writeString(Writer *w, const char *text)
{
    size_t len = strlen(text);
    if (len)
        w->write(w, text, static_cast<int>(len));
    // The NUL is what ends reader_readString, so an empty text is this single byte.
    uint8_t zero = 0;
    w->write(w, &zero, 1);
}

// Most significant 7-bit group first; every byte but the last has bit 7 set.
uint32_t read_compressed_uint(Reader *r)
{
    uint32_t result = 0;
    uint8_t b;
    do {
        // 0x82, 0x2C gives 2 * 128 + 44 = 300. At the end of input reader_readU8 gives 0, whose
        // clear bit 7 ends the loop.
        b = reader_readU8(r);
        result = result << 7 | (b & 0x7F);
    } while (b & 0x80);
    return result;
}

int32_t read_compressed_int(Reader *r)
{
    // Only the first byte carries the sign; later groups are shifted in below it. 0xFF, 0x00
    // starts as -1 and becomes -128.
    uint8_t b = reader_readU8(r);
    uint32_t result = b & 0x7F;
    if (result & 0x40)
        result |= ~0x7Fu; // bit 6 is the sign
    while (b & 0x80) {
        b = reader_readU8(r);
        result = result << 7 | (b & 0x7F);
    }
    return static_cast<int32_t>(result);
}

void write_compressed_uint(Writer *w, uint32_t v)
{
    // One byte for each 7 bits begun, so a full 32-bit value takes 5. 300 needs two: 0x82, 0x2C.
    int n = v < 0x80 ? 1 : v <= 0x3FFF ? 2 : v <= 0x1FFFFF ? 3 : v <= 0xFFFFFFF ? 4 : 5;
    for (int k = n - 1; k > 0; k--)
        writer_writeU8(w, static_cast<uint8_t>((v >> (7 * k)) | 0x80));
    writer_writeU8(w, static_cast<uint8_t>(v & 0x7F));
}

void write_compressed_int(Writer *w, int32_t v)
{
    // Each limit is half the unsigned one, because bit 6 of the first byte is the sign. 64 takes
    // two bytes, 0x80, 0x40, since a lone 0x40 would read back as -64.
    int n = (v >= -64 && v <= 63)                 ? 1
            : (v >= -8192 && v <= 8191)           ? 2
            : (v >= -0x100000 && v <= 0xFFFFF)    ? 3
            : (v >= -0x8000000 && v <= 0x7FFFFFF) ? 4
                                                  : 5;
    for (int k = n - 1; k > 0; k--)
        writer_writeU8(w, static_cast<uint8_t>((v >> (7 * k)) | 0x80));
    writer_writeU8(w, static_cast<uint8_t>(v & 0x7F));
}
