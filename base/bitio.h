#ifndef BASE_BITIO_H
#define BASE_BITIO_H

#include <cstdint>

struct z_stream_s;

// Kind codes of Reader::type.
enum {
    READER_TYPE_FILE = 1,
    READER_TYPE_MEM = 2,
    READER_TYPE_ZLIB = 3,
    READER_TYPE_NULL = 5,
    READER_TYPE_FILE2 = 6, // file opened by name; closed by dealloc
    READER_TYPE_ZZIP = 7,  // member of a ZIP archive (base/zzipreader.h)
};

// Kind codes of Writer::type.
enum {
    WRITER_TYPE_FILE = 1,
    WRITER_TYPE_MEM = 2,
    WRITER_TYPE_ZLIB = 3,
    WRITER_TYPE_NULL = 5,
    WRITER_TYPE_GROWING_MEM = 6,
};

// Byte stream input with a bit cursor (most significant bit first). Set up in
// caller storage by one of the init functions, ended by dealloc.
struct Reader {
    int (*read)(Reader *r, void *data, int len); // bytes delivered; 0 at the end; < 0 on error
    int (*seek)(Reader *r, int pos);             // new position or -1
    void (*dealloc)(Reader *r);
    void *internal;
    int type;
    unsigned char mybyte;
    unsigned char bitpos; // next bit of mybyte, 0 = most significant; 8 = none left
    int pos;
};

// Byte stream output with a bit collector. finish completes the output,
// releases the kind's state and clears the record; it returns 0, or -1 when
// output was lost (a short write of the file or target under it).
struct Writer {
    int (*write)(Writer *w, const void *data, int len); // bytes accepted; < len on failure
    void (*flush)(Writer *w);
    int (*finish)(Writer *w);
    void *internal;
    int type;
    unsigned char mybyte;
    unsigned char bitpos; // bits already in mybyte
    int pos;
};

// File reader on a descriptor (not closed by dealloc).
void reader_init_filereader(Reader *r, int fd);
// Opens path read-only; returns the descriptor (< 0 when it cannot be opened,
// reads then fail). dealloc closes it.
int reader_init_filereader2(Reader *r, const char *path);
int reader_fileread(Reader *r, void *data, int len);
int reader_fileread_seek(Reader *r, int pos);
void reader_fileread_dealloc(Reader *r);

void reader_init_memreader(Reader *r, const void *data, int length);
int reader_memread(Reader *r, void *data, int len);
int reader_memseek(Reader *r, int pos);
void reader_memread_dealloc(Reader *r);

// Inflates a zlib-format stream read from source (not owned).
void reader_init_zlibinflate(Reader *r, Reader *source);
int reader_zlibinflate(Reader *r, void *data, int len);
int reader_zlibseek(Reader *r, int pos);
void reader_zlibinflate_dealloc(Reader *r);

void reader_init_nullreader(Reader *r);
int reader_nullread(Reader *r, void *data, int len);
int reader_nullseek(Reader *r, int pos);
void reader_nullread_dealloc(Reader *r);

// File writer on a descriptor (not closed by finish). Small writes are
// collected and reach the file in pieces of 256 kB, the last at finish; a
// short write(2) prints its message, and finish gives -1 after any.
void writer_init_filewriter(Writer *w, int fd);
// Creates or truncates path (mode 0644); returns the descriptor, or -1 after
// printing the system error (the writer then fails every write).
int writer_init_filewriter2(Writer *w, const char *path);
int writer_filewrite_write(Writer *w, const void *data, int len);
int writer_filewrite_finish(Writer *w);

void writer_init_memwriter(Writer *w, void *data, int capacity);
int writer_memwrite_write(Writer *w, const void *data, int len);
int writer_memwrite_finish(Writer *w);
void dummy_flush(Writer *w);

// Deflates (zlib format, level 9) into target (not owned, not finished).
void writer_init_zlibdeflate(Writer *w, Writer *target);
int writer_zlibdeflate_write(Writer *w, const void *data, int len);
void writer_zlibdeflate_flush(Writer *w);
int writer_zlibdeflate_finish(Writer *w);

void writer_init_nullwriter(Writer *w);
int writer_nullwrite_write(Writer *w, const void *data, int len);
int writer_nullwrite_finish(Writer *w);

void writer_init_growingmemwriter(Writer *w, int grow);
int writer_growmemwrite_write(Writer *w, const void *data, int len);
int writer_growmemwrite_finish(Writer *w);
void *writer_growmemwrite_getmem(Writer *w); // the caller owns the block from now on
void *writer_growmemwrite_memptr(Writer *w, int *len);
void writer_growmemwrite_reset(Writer *w);

// Bits, most significant first. Bytes bypass the bit buffer: switch from bits
// to bytes with reader_resetbits / writer_resetbits.
int reader_readbit(Reader *r);
unsigned int reader_readbits(Reader *r, int num);
void reader_resetbits(Reader *r);
uint8_t reader_readU8(Reader *r);
int8_t reader_readS8(Reader *r);
uint16_t reader_readU16(Reader *r);
uint32_t reader_readU32(Reader *r);
float reader_readFloat(Reader *r);
double reader_readDouble(Reader *r);
char *reader_readString(Reader *r); // malloc'd

void writer_writebit(Writer *w, int bit);
void writer_writebits(Writer *w, unsigned int value, int num);
void writer_resetbits(Writer *w);
void writer_writeU8(Writer *w, uint8_t v);
void writer_writeU16(Writer *w, uint16_t v);
void writer_writeU32(Writer *w, uint32_t v);
void writer_writeFloat(Writer *w, float f);
void writer_writeDouble(Writer *w, double d);
void writer_writeString(Writer *w, const char *text);

// Variable-length integers in groups of 7 bits, most significant group first.
uint32_t read_compressed_uint(Reader *r);
int32_t read_compressed_int(Reader *r);
void write_compressed_uint(Writer *w, uint32_t v);
void write_compressed_int(Writer *w, int32_t v);

[[noreturn]] void zlib_error(int code, const char *label, z_stream_s *zs);

#endif
