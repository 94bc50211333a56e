// JPEG bitmap bodies through libjpeg: encoding into tags and files,
// re-encoding JPEG files, and decoding DefineBitsJPEG2/3 tags.
//
// libjpeg reports fatal errors through its error manager. Ours prints the
// library's message like the standard one, then jumps back to the function
// that called the library, which releases what it holds and ends the
// program with status 1 through jal_exit (a fuzz driver can intercept it).
#include "swf/bitmaps.h"

#include "base/mem.h"
#include "swf/bitmaps_internal.h"
#include "swf/tags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef TESSEL_HAVE_JPEG

#include <csetjmp>

#include <jerror.h>
#include <jpeglib.h>

// Converts between pixels and JPEG data in two directions, for SWF tags and for plain files. An
// encoder is started, fed RGB rows one at a time and finished; re-encoding a file runs a file
// decoder into such a tag encoder, row by row. Tag decoding feeds libjpeg through a custom source,
// then for the JPEG3 kind merges a separately compressed alpha plane. State for each job sits in
// one zeroed heap struct, so that the code reached by a longjmp can still find and release it.
// Without libjpeg, the same public functions are stubs that fail or do nothing.
enum { JPEG_BUFFER_SIZE = 32768 };

// libjpeg never needs more for an image the tag reader accepts.
static const long JPEG_MAX_MEMORY = 256L << 20;

// Every scan of a progressive image costs a pass over all of it, however
// little data the scan has: more scans than any encoder writes are refused.
enum { JPEG_MAX_SCANS = 500 };

// setjmp results: a library error, or data refused by the library's user.
enum { JPEG_FAILED = 1, JPEG_REFUSED = 2 };

// The library's manager has to stay the first member: the callbacks get only cinfo->err and cast
// that pointer back to JpegError to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Installed on decoders only. libjpeg calls it repeatedly while it works, so scan 501 is caught as
// it starts. Jumping with JPEG_REFUSED rather than JPEG_FAILED lets a caller return a failure
// instead of ending the program.
static void JALSWF_progress_monitor(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > JPEG_MAX_SCANS) {
        std::fprintf(stderr, "jalswf: JPEG data with more than %d scans\n", JPEG_MAX_SCANS);
        std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, JPEG_REFUSED);
    }
}

// libjpeg requires that this handler does not return to it, hence the longjmp. The function that
// armed the jump must still be running.
static void JALSWF_error_exit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, JPEG_FAILED);
}

// The result points into e, so e must live as long as the compressor or decompressor using it. The
// jump buffer is not filled here: a caller arms it with setjmp.
static jpeg_error_mgr *error_manager(JpegError *e)
{
    jpeg_std_error(&e->pub);
    e->pub.error_exit = JALSWF_error_exit;
    return &e->pub;
}

// CMYK as libjpeg delivers it, in place into RGB. Files with an Adobe
// marker store the channels inverted (255 = no ink).
static void cmyk_to_rgb(U8 *row, int width, bool inverted)
{
    // Works from left to right because the output never overtakes the input: pixel x is read from
    // byte 4x on and written from byte 3x on, after all four samples are in locals.
    for (int x = 0; x < width; x++) {
        U8 *p = row + 4 * x;
        int c = p[0], m = p[1], y = p[2], k = p[3];
        if (inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // kk is the light that black lets through, and each ink takes its share of it. With c =
        // 128 and k = 55, kk is 200, the share is 25600 >> 8 = 100, and red becomes 100. The shift
        // divides by 256, not 255, so full cyan without black leaves red at 1.
        int kk = 255 - k;
        row[3 * x] = static_cast<U8>(kk - ((c * kk) >> 8));
        row[3 * x + 1] = static_cast<U8>(kk - ((m * kk) >> 8));
        row[3 * x + 2] = static_cast<U8>(kk - ((y * kk) >> 8));
    }
}

// ---------------------------------------------------------------------------
// Encoding into a tag

struct JpegBits {
    jpeg_destination_mgr mgr;
    // Borrowed from the caller; the cleanup code never frees it.
    Tag *t;
    // Allocated by init_destination and freed by term_destination, so it is null between the table
    // stream and the image stream.
    U8 *buffer;
    jpeg_compress_struct cinfo;
    JpegError jerr;
};

// The encoders' destinations (JpegBits, FileEncoder) start with the
// manager, followed by the buffer it fills.
template <class E> static void init_buffered_destination(j_compress_ptr cinfo)
{
    // This cast holds only while mgr is the first member of E, as cinfo->dest points at the
    // manager.
    E *e = reinterpret_cast<E *>(cinfo->dest);
    e->buffer = static_cast<U8 *>(jal_alloc(JPEG_BUFFER_SIZE));
    e->mgr.next_output_byte = e->buffer;
    e->mgr.free_in_buffer = JPEG_BUFFER_SIZE;
}

// The encoder's compressor, taking RGB rows of the size into its buffered
// destination, with the library's default settings.
template <class E>
static void create_rgb_encoder(E *e, boolean (*empty_output_buffer)(j_compress_ptr),
                               void (*term_destination)(j_compress_ptr), int width, int height)
{
    // Creating the compressor clears the struct except for its error manager and client data, so
    // cinfo.err must be set before this call and dest and the image fields after it.
    jpeg_create_compress(&e->cinfo);
    e->mgr.init_destination = init_buffered_destination<E>;
    e->mgr.empty_output_buffer = empty_output_buffer;
    e->mgr.term_destination = term_destination;
    e->cinfo.dest = &e->mgr;
    e->cinfo.image_width = static_cast<JDIMENSION>(width);
    e->cinfo.image_height = static_cast<JDIMENSION>(height);
    e->cinfo.input_components = 3;
    e->cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, which therefore has to be set first; quality and
    // other settings must follow this call or they would be overwritten.
    jpeg_set_defaults(&e->cinfo);
}

static boolean JALSWF_empty_output_buffer(j_compress_ptr cinfo)
{
    JpegBits *j = reinterpret_cast<JpegBits *>(cinfo->dest);
    // When libjpeg asks for room the whole buffer counts as full, whatever free_in_buffer says at
    // that moment, so all 32768 bytes go to the tag and both fields are reset.
    swf_SetBlock(j->t, j->buffer, JPEG_BUFFER_SIZE);
    j->mgr.next_output_byte = j->buffer;
    j->mgr.free_in_buffer = JPEG_BUFFER_SIZE;
    return TRUE;
}

static void JALSWF_term_destination(j_compress_ptr cinfo)
{
    JpegBits *j = reinterpret_cast<JpegBits *>(cinfo->dest);
    // Only the filled part is left to write: with 32000 bytes still free, 768 go to the tag.
    swf_SetBlock(j->t, j->buffer, static_cast<int>(JPEG_BUFFER_SIZE - j->mgr.free_in_buffer));
    jal_free(j->buffer);
    // Cleared so that abandon_encoder does not free the same buffer again when an error comes
    // later.
    j->buffer = nullptr;
}

// Reached only through a longjmp out of libjpeg. It releases the encoder before ending the
// program, so callers need no error path for library failures.
[[noreturn]] static void abandon_encoder(JpegBits *j)
{
    jpeg_destroy_compress(&j->cinfo);
    jal_free(j->buffer);
    jal_free(j);
    jal_exit(1);
}

// The encoder returned belongs to the caller until swf_SetJPEGBitsFinish frees it. The tag must
// outlive it, and anything else written to the tag in the meantime would land in the middle of the
// JPEG data.
JpegBits *swf_SetJPEGBitsStart(Tag *tag, int width, int height, int quality)
{
    JpegBits *j = static_cast<JpegBits *>(jal_calloc(sizeof(JpegBits)));
    j->t = tag;
    j->cinfo.err = error_manager(&j->jerr);
    if (setjmp(j->jerr.jump))
        abandon_encoder(j);
    create_rgb_encoder(j, JALSWF_empty_output_buffer, JALSWF_term_destination, width, height);
    // TRUE keeps the quantisation values within 1 to 255, the range of baseline JPEG.
    jpeg_set_quality(&j->cinfo, quality, TRUE);
    // The tables go first as a stream of their own; the image stream after
    // them leaves them out.
    jpeg_write_tables(&j->cinfo);
    jpeg_suppress_tables(&j->cinfo, TRUE);
    // FALSE respects the marks that the tables were already sent; TRUE would clear them and write
    // the tables a second time.
    jpeg_start_compress(&j->cinfo, FALSE);
    return j;
}

// Each row holds width RGB triples. The destination always makes room, so the compressor takes the
// rows in one call.
int swf_SetJPEGBitsLines(JpegBits *j, U8 **rows, int n)
{
    if (!j)
        return -1;
    // Armed anew in each call: the jump buffer still refers to the frame of an earlier function
    // that has returned, and jumping there would be undefined.
    if (setjmp(j->jerr.jump))
        abandon_encoder(j);
    jpeg_write_scanlines(&j->cinfo, rows, static_cast<JDIMENSION>(n));
    return 0;
}

int swf_SetJPEGBitsLine(JpegBits *j, U8 *row)
{
    return swf_SetJPEGBitsLines(j, &row, 1);
}

// All rows of the height given at the start must have been written, as libjpeg treats a shortfall
// as a fatal error. Afterwards j is gone, even though the tag stays with the caller.
int swf_SetJPEGBitsFinish(JpegBits *j)
{
    if (!j)
        return -1;
    if (setjmp(j->jerr.jump))
        abandon_encoder(j);
    // Flushes the last bytes through JALSWF_term_destination, which also frees the buffer; that is
    // why only the struct itself remains to be freed below.
    jpeg_finish_compress(&j->cinfo);
    jpeg_destroy_compress(&j->cinfo);
    jal_free(j);
    return 0;
}

// Row y of an RGBA buffer as the RGB samples the encoders take.
static void rgb_row(U8 *row, const RGBA *pixels, int width, int y)
{
    // Widened to size_t before multiplying, so the row offset does not overflow an int.
    const RGBA *p = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; x++) {
        row[3 * x] = p[x].r;
        row[3 * x + 1] = p[x].g;
        row[3 * x + 2] = p[x].b;
    }
}

// RGB rows of an RGBA buffer through the encoder.
static void encode_rgb(JpegBits *j, const RGBA *pixels, int width, int height)
{
    U8 *row = static_cast<U8 *>(jal_alloc(width * 3));
    for (int y = 0; y < height; y++) {
        rgb_row(row, pixels, width, y);
        swf_SetJPEGBitsLine(j, row);
    }
    jal_free(row);
}

// Alpha is ignored here. The tag receives the table stream followed by the image stream, with no
// length field.
int swf_SetJPEGBits2(Tag *tag, U16 width, U16 height, RGBA *pixels, int quality)
{
    JpegBits *j = swf_SetJPEGBitsStart(tag, width, height, quality);
    encode_rgb(j, pixels, width, height);
    return swf_SetJPEGBitsFinish(j);
}

// Appends a 32-bit JPEG length, the JPEG streams and the zlib-compressed alpha plane.
// swf_JPEG2TagToImage expects the length right after a two-byte id, so the id has to be in the tag
// already. Returns 0, or -3 to -5 when compression fails, in which case the tag already holds the
// JPEG part.
int swf_SetJPEGBits3(Tag *tag, U16 width, U16 height, RGBA *pixels, int quality)
{
    U32 sizepos = tag->len;
    // Placeholder, since the length is known only once the JPEG has been written.
    swf_SetU32(tag, 0);
    swf_SetJPEGBits2(tag, width, height, pixels, quality);
    // The four length bytes do not count themselves. With sizepos 2 and 1000 bytes of JPEG, len is
    // 1006 and size 1000, stored low byte first as E8 03 00 00.
    U32 size = tag->len - sizepos - 4;
    for (int i = 0; i < 4; i++)
        tag->data[sizepos + i] = static_cast<U8>(size >> (8 * i));

    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) {
        std::fprintf(stderr, "jalswf: zlib compression failed");
        return -3;
    }
    U8 *line = static_cast<U8 *>(jal_alloc(width ? width : 1));
    U8 *out = static_cast<U8 *>(jal_alloc(JPEG_BUFFER_SIZE));
    int result = 0;
    // Runs one round more than there are rows: the extra one has no input and only makes deflate
    // finish the stream.
    for (int y = 0; y <= height && !result; y++) {
        bool last = y == height;
        if (!last)
            for (int x = 0; x < width; x++)
                line[x] = pixels[static_cast<size_t>(y) * width + x].a;
        zs.next_in = line;
        zs.avail_in = last ? 0 : width;
        for (;;) {
            zs.next_out = out;
            zs.avail_out = JPEG_BUFFER_SIZE;
            int ret = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            int produced = static_cast<int>(JPEG_BUFFER_SIZE - zs.avail_out);
            if (ret != Z_OK && ret != Z_STREAM_END && !(ret == Z_BUF_ERROR && produced)) {
                std::fprintf(stderr, "jalswf: zlib compression failed");
                result = last ? -5 : -4;
                break;
            }
            swf_SetBlock(tag, out, produced);
            if (last ? ret == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out != 0)
                break;
        }
    }
    deflateEnd(&zs);
    jal_free(out);
    jal_free(line);
    return result;
}

// ---------------------------------------------------------------------------
// JPEG files

// A decompressor reading a stdio file, with what the reading holds.
struct FileDecoder {
    jpeg_decompress_struct cinfo;
    JpegError jerr;
    jpeg_progress_mgr progress;
    FILE *file;
    U8 *row;
    // Non-null only while re-encoding is under way, which tells close_decoder whether an encoder
    // must be released too.
    JpegBits *out; // the encoder re-encoding the file, once started
};

// Returns null, with everything released, when the file cannot be opened. Otherwise the caller
// owns the decoder and must arm d->jerr.jump before making further library calls.
static FileDecoder *open_decoder(const char *path)
{
    FileDecoder *d = static_cast<FileDecoder *>(jal_calloc(sizeof(FileDecoder)));
    d->cinfo.err = error_manager(&d->jerr);
    jpeg_create_decompress(&d->cinfo);
    d->progress.progress_monitor = JALSWF_progress_monitor;
    // Set after jpeg_create_decompress, which would have cleared the pointer.
    d->cinfo.progress = &d->progress;
    d->file = std::fopen(path, "rb");
    if (!d->file) {
        std::fprintf(stderr, "jalswf: file open error\n");
        jpeg_destroy_decompress(&d->cinfo);
        jal_free(d);
        return nullptr;
    }
    jpeg_stdio_src(&d->cinfo, d->file);
    return d;
}

static void close_decoder(FileDecoder *d)
{
    // A decoding error can strike between two rows, with the encoder half done. It is destroyed
    // here without being finished, so no end of stream is written.
    if (d->out) {
        jpeg_destroy_compress(&d->out->cinfo);
        jal_free(d->out->buffer);
        jal_free(d->out);
    }
    jpeg_destroy_decompress(&d->cinfo);
    std::fclose(d->file);
    jal_free(d->row);
    jal_free(d);
}

// Returns -1 for a file that cannot be opened, has too many scans or has an unsupported channel
// layout; a libjpeg error ends the program instead.
int swf_SetJPEGBits(Tag *tag, const char *path, int quality)
{
    FileDecoder *d = open_decoder(path);
    if (!d)
        return -1;
    // d is not changed after this point, so its value is still defined after a longjmp. The row
    // and the encoder are kept in *d for the same reason: locals assigned after setjmp could be
    // lost.
    switch (setjmp(d->jerr.jump)) {
    case 0:
        break;
    case JPEG_REFUSED:
        close_decoder(d);
        return -1;
    default:
        close_decoder(d);
        jal_exit(1);
    }
    jpeg_read_header(&d->cinfo, TRUE);
    jpeg_start_decompress(&d->cinfo);
    int width = static_cast<int>(d->cinfo.output_width);
    int comps = d->cinfo.output_components;
    if (comps != 1 && comps != 3 && comps != 4) {
        std::fprintf(stderr, "jalswf: Can't convert JPEG with %d components\n", comps);
        close_decoder(d);
        return -1;
    }
    if (d->cinfo.out_color_space == JCS_YCCK) {
        std::fprintf(stderr, "Error: Can't convert YCCK to RGB.\n");
        close_decoder(d);
        return -1;
    }
    bool inverted = d->cinfo.saw_Adobe_marker;
    d->out = swf_SetJPEGBitsStart(tag, width, static_cast<int>(d->cinfo.output_height), quality);
    // Four bytes per pixel cover the widest input, CMYK, and also leave room for a grey row to
    // grow to three bytes per pixel.
    d->row = static_cast<U8 *>(jal_alloc(width * 4));
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW rows[1] = {d->row};
        if (jpeg_read_scanlines(&d->cinfo, rows, 1) != 1)
            std::memset(d->row, 0, static_cast<size_t>(width) * comps);
        // For a grey row 10, 20 the loop first writes 20 to bytes 3 to 5, then 10 to bytes 0 to 2.
        // Starting at the left would overwrite the 20 before it was read.
        if (comps == 1) {
            // From the right end, so that the row widens in place.
            for (int x = width - 1; x >= 0; x--)
                d->row[3 * x] = d->row[3 * x + 1] = d->row[3 * x + 2] = d->row[x];
        } else if (comps == 4) {
            cmyk_to_rgb(d->row, width, inverted);
        }
        swf_SetJPEGBitsLine(d->out, d->row);
    }
    swf_SetJPEGBitsFinish(d->out);
    // The finish call has freed the encoder; without this, close_decoder would destroy it again.
    d->out = nullptr;
    jpeg_finish_decompress(&d->cinfo);
    close_decoder(d);
    return 0;
}

// Reads the header only and decodes no pixels. Both sizes stay 0 when the file cannot be opened.
void swf_GetJPEGSize(const char *path, int *width, int *height)
{
    *width = 0;
    *height = 0;
    FileDecoder *d = open_decoder(path);
    if (!d)
        return;
    if (setjmp(d->jerr.jump)) {
        close_decoder(d);
        jal_exit(1);
    }
    jpeg_read_header(&d->cinfo, TRUE);
    *width = static_cast<int>(d->cinfo.image_width);
    *height = static_cast<int>(d->cinfo.image_height);
    close_decoder(d);
}

// The manager must come first, since the callbacks cast cinfo->dest to this struct.
struct FileEncoder {
    jpeg_destination_mgr mgr;
    FILE *file;
    U8 *buffer;
    jpeg_compress_struct cinfo;
    JpegError jerr;
    U8 *row;
};

static boolean file_empty_output_buffer(j_compress_ptr cinfo)
{
    FileEncoder *e = reinterpret_cast<FileEncoder *>(cinfo->dest);
    // ERREXIT does not return: it goes through JALSWF_error_exit to the setjmp in swf_SaveJPEG,
    // which closes the file and exits.
    if (std::fwrite(e->buffer, 1, JPEG_BUFFER_SIZE, e->file) != JPEG_BUFFER_SIZE)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    e->mgr.next_output_byte = e->buffer;
    e->mgr.free_in_buffer = JPEG_BUFFER_SIZE;
    return TRUE;
}

static void file_term_destination(j_compress_ptr cinfo)
{
    FileEncoder *e = reinterpret_cast<FileEncoder *>(cinfo->dest);
    size_t n = JPEG_BUFFER_SIZE - e->mgr.free_in_buffer;
    // Flushing here makes a late write error, such as a full disk, show up while it can still be
    // reported; the result of the later fclose is not looked at.
    bool ok = std::fwrite(e->buffer, 1, n, e->file) == n && std::fflush(e->file) == 0;
    jal_free(e->buffer);
    // The buffer is freed and cleared before the error is raised, because the error path runs
    // close_encoder, which frees it too.
    e->buffer = nullptr;
    if (!ok)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

static void close_encoder(FileEncoder *e)
{
    jpeg_destroy_compress(&e->cinfo);
    std::fclose(e->file);
    jal_free(e->buffer);
    jal_free(e->row);
    jal_free(e);
}

// Writes the colours only, without alpha. A file that cannot be created is reported and the call
// simply returns, whereas a failure during encoding ends the program.
void swf_SaveJPEG(const char *path, RGBA *pixels, int width, int height, int quality)
{
    FILE *f = std::fopen(path, "wb");
    if (!f) {
        char msg[1024];
        std::snprintf(msg, sizeof msg, "jalswf: Couldn't create %s", path);
        std::perror(msg);
        return;
    }
    FileEncoder *e = static_cast<FileEncoder *>(jal_calloc(sizeof(FileEncoder)));
    e->file = f;
    e->cinfo.err = error_manager(&e->jerr);
    if (setjmp(e->jerr.jump)) {
        close_encoder(e);
        jal_exit(1);
    }
    create_rgb_encoder(e, file_empty_output_buffer, file_term_destination, width, height);
    // Picks the faster, less accurate integer transform. It must come after the defaults, which
    // set this field.
    e->cinfo.dct_method = JDCT_IFAST;
    jpeg_set_quality(&e->cinfo, quality, TRUE);
    // TRUE writes the tables into this stream, so the file is complete by itself, unlike the split
    // streams made for tags.
    jpeg_start_compress(&e->cinfo, TRUE);
    e->row = static_cast<U8 *>(jal_alloc(width * 3));
    for (int y = 0; y < height; y++) {
        rgb_row(e->row, pixels, width, y);
        JSAMPROW rows[1] = {e->row};
        jpeg_write_scanlines(&e->cinfo, rows, 1);
    }
    jpeg_finish_compress(&e->cinfo);
    close_encoder(e);
}

// ---------------------------------------------------------------------------
// Decoding tags

// Hands the decoder the tag's JPEG data, without the end-of-image and
// start-of-image markers that join two streams (FF D9 FF D8).
struct TagSource {
    jpeg_source_mgr pub;
    const Tag *tag;
    // Stays at or below end; the unsigned differences end - pos rely on that.
    U32 pos; // next byte of the tag to hand over
    U32 end; // the JPEG data ends here
    U8 *buffer;
};

static void tag_init_source(j_decompress_ptr cinfo)
{
    TagSource *s = reinterpret_cast<TagSource *>(cinfo->src);
    if (!s->buffer)
        s->buffer = static_cast<U8 *>(jal_alloc(JPEG_BUFFER_SIZE));
    // An empty buffer makes libjpeg call tag_fill_input_buffer for the first byte.
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = 0;
}

static boolean tag_fill_input_buffer(j_decompress_ptr cinfo)
{
    TagSource *s = reinterpret_cast<TagSource *>(cinfo->src);
    const U8 *data = s->tag->data;
    size_t n = 0;
    while (n < JPEG_BUFFER_SIZE && s->pos < s->end) {
        const U8 *p = data + s->pos;
        // The test looks at the tag's bytes, not the buffer, so a marker pair is found even where
        // it straddles two fills. Dropping it turns the table stream and the image stream into
        // one: the decoder would otherwise stop at the first end marker, before any image.
        if (s->end - s->pos >= 4 && p[0] == 0xff && p[1] == 0xd9 && p[2] == 0xff && p[3] == 0xd8) {
            s->pos += 4;
            // The pair may be the last thing in the data, and then there is no byte left to copy.
            if (s->pos >= s->end)
                break;
        }
        s->buffer[n++] = data[s->pos++];
    }
    if (!n) {
        // The data ended before the image did: an end marker lets the
        // decoder finish (what is missing decodes as grey).
        WARNMS(cinfo, JWRN_JPEG_EOF);
        s->buffer[0] = 0xff;
        s->buffer[1] = JPEG_EOI;
        n = 2;
    }
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = n;
    return TRUE;
}

static void tag_skip_input_data(j_decompress_ptr cinfo, long count)
{
    TagSource *s = reinterpret_cast<TagSource *>(cinfo->src);
    if (count <= 0)
        return;
    size_t n = static_cast<size_t>(count);
    // With 100 bytes buffered, a skip of 80 just moves the pointer. A skip of 250 empties the
    // buffer and moves pos on by the other 150, stopping at end, after which the next fill
    // supplies the end marker.
    if (n <= s->pub.bytes_in_buffer) {
        s->pub.next_input_byte += n;
        s->pub.bytes_in_buffer -= n;
        return;
    }
    n -= s->pub.bytes_in_buffer;
    s->pub.bytes_in_buffer = 0;
    s->pos += static_cast<U32>(std::min<size_t>(n, s->end - s->pos));
}

// Nothing to do at the end of the image: the buffer belongs to the TagDecoder and goes with it in
// close_tag_decoder.
static void tag_term_source(j_decompress_ptr) {}

struct TagDecoder {
    jpeg_decompress_struct cinfo;
    JpegError jerr;
    jpeg_progress_mgr progress;
    TagSource src;
    U8 *row;
    // Owned here until decoding succeeds, so that an error midway releases the partial image.
    RGBA *image;
};

static void close_tag_decoder(TagDecoder *d)
{
    jpeg_destroy_decompress(&d->cinfo);
    jal_free(d->src.buffer);
    jal_free(d->row);
    jal_free(d->image);
    jal_free(d);
}

// Decodes the JPEG data in [start, end) of the tag into RGBA with alpha 255.
static RGBA *decode_tag_jpeg(const Tag *tag, int id, U32 start, U32 end, int *width, int *height)
{
    TagDecoder *d = static_cast<TagDecoder *>(jal_calloc(sizeof(TagDecoder)));
    d->cinfo.err = error_manager(&d->jerr);
    // Armed before the decompressor is created, so errors during creation are caught too; the
    // zeroed struct can be destroyed even then. Refused data gives null, a library error ends the
    // program.
    switch (setjmp(d->jerr.jump)) {
    case 0:
        break;
    case JPEG_REFUSED:
        close_tag_decoder(d);
        return nullptr;
    default:
        close_tag_decoder(d);
        jal_exit(1);
    }
    jpeg_create_decompress(&d->cinfo);
    // The memory manager exists only once the decompressor has been created, and the limit has to
    // be in place before the header is read.
    d->cinfo.mem->max_memory_to_use = JPEG_MAX_MEMORY;
    d->progress.progress_monitor = JALSWF_progress_monitor;
    d->cinfo.progress = &d->progress;
    d->src.pub.init_source = tag_init_source;
    d->src.pub.fill_input_buffer = tag_fill_input_buffer;
    d->src.pub.skip_input_data = tag_skip_input_data;
    d->src.pub.resync_to_restart = jpeg_resync_to_restart;
    d->src.pub.term_source = tag_term_source;
    d->src.tag = tag;
    d->src.pos = start;
    d->src.end = end;
    d->cinfo.src = &d->src.pub;

    jpeg_read_header(&d->cinfo, TRUE);
    int comps = d->cinfo.num_components;
    if (comps != 1 && comps != 3 && comps != 4) {
        std::fprintf(stderr, "jalswf: JPEG image %d has %d colour components\n", id, comps);
        close_tag_decoder(d);
        return nullptr;
    }
    // Checked on the header's numbers, before jpeg_start_decompress and the image buffer claim
    // memory for them.
    if (!bitmap_size_ok(id, d->cinfo.image_width, d->cinfo.image_height)) {
        close_tag_decoder(d);
        return nullptr;
    }
    // libjpeg turns grey and colour data into RGB, and both kinds of
    // four-channel data into CMYK, which is converted here.
    d->cinfo.out_color_space = comps == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&d->cinfo);
    int w = static_cast<int>(d->cinfo.output_width);
    int h = static_cast<int>(d->cinfo.output_height);
    int outcomps = d->cinfo.output_components;
    bool inverted = d->cinfo.saw_Adobe_marker;
    d->row = static_cast<U8 *>(jal_alloc(w * outcomps));
    d->image = static_cast<RGBA *>(jal_alloc(w * h * static_cast<int>(sizeof(RGBA))));
    for (int y = 0; y < h; y++) {
        JSAMPROW rows[1] = {d->row};
        // A row that is not delivered is cleared, so it does not repeat what the previous row left
        // in the buffer.
        if (jpeg_read_scanlines(&d->cinfo, rows, 1) != 1)
            std::memset(d->row, 0, static_cast<size_t>(w) * outcomps);
        if (outcomps == 4)
            cmyk_to_rgb(d->row, w, inverted);
        RGBA *out = d->image + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; x++)
            out[x] = RGBA{255, d->row[3 * x], d->row[3 * x + 1], d->row[3 * x + 2]};
    }
    jpeg_finish_decompress(&d->cinfo);
    RGBA *image = d->image;
    // Ownership passes to the caller; clearing the field keeps close_tag_decoder from freeing the
    // image.
    d->image = nullptr;
    close_tag_decoder(d);
    *width = w;
    *height = h;
    return image;
}

// The caller owns the returned image. On failure the result is null and both sizes remain 0.
RGBA *swf_JPEG2TagToImage(Tag *tag, int *width, int *height)
{
    *width = *height = 0;
    if (tag->id == TAG_DEFINEBITS) {
        std::fprintf(stderr, "jalswf: extracting from definebitsjpeg not yet supported\n");
        return nullptr;
    }
    int id = tag->len >= 2 ? tag->data[0] | tag->data[1] << 8 : 0;
    U32 start = 2, end = tag->len;
    bool jpeg3 = tag->id == TAG_DEFINEBITSJPEG3;
    if (jpeg3) {
        U32 size = tag->len >= 6 ? tag->data[2] | tag->data[3] << 8 | tag->data[4] << 16 |
                                       static_cast<U32>(tag->data[5]) << 24
                                 : 0;
        // The length is tested first because len - 6 would wrap around for a shorter tag.
        // Subtracting from len, rather than adding 6 to size, also avoids an overflow for huge
        // sizes. With len 100, a size of 95 is refused, as only 94 bytes follow.
        if (tag->len < 6 || size > tag->len - 6) {
            std::fprintf(stderr, "jalswf: JPEG data of image %d runs past the end of its tag\n", id);
            return nullptr;
        }
        start = 6;
        // Also the place where the compressed alpha plane begins.
        end = size + 6;
    }
    // A tag shorter than its id would put start beyond end and break the source's unsigned
    // arithmetic; now it reads as empty data.
    start = std::min(start, end);

    int w, h;
    RGBA *image = decode_tag_jpeg(tag, id, start, end, &w, &h);
    if (!image)
        return nullptr;
    if (jpeg3) {
        size_t n = static_cast<size_t>(w) * h;
        U8 *alpha = static_cast<U8 *>(jal_alloc(static_cast<int>(n)));
        // One alpha byte per pixel is expected, in row order.
        int ret = bitmap_inflate(tag, end, alpha, n);
        if (ret != Z_OK) {
            std::fprintf(stderr, "jalswf: Zlib error %d while extracting definejpeg3\n", ret);
            jal_free(alpha);
            jal_free(image);
            return nullptr;
        }
        // Colours are limited to their alpha, as premultiplied colours must be; lossy coding can
        // push them above it. A pixel with red 120 and alpha 100 ends up with red 100, and one
        // with alpha 0 becomes all zero.
        for (size_t i = 0; i < n; i++) {
            RGBA &p = image[i];
            p.a = alpha[i];
            p.r = std::min(p.r, p.a);
            p.g = std::min(p.g, p.a);
            p.b = std::min(p.b, p.a);
        }
        jal_free(alpha);
    }
    *width = w;
    *height = h;
    return image;
}

#else // no libjpeg

static void no_jpeg()
{
    std::fprintf(stderr, "Error: glintkit compiled without jpeglib\n");
}

// Returns null in place of an encoder, and the row and finish stubs answer -1 whatever they are
// given, so a caller that goes on regardless still sees failure.
JpegBits *swf_SetJPEGBitsStart(Tag *, int, int, int)
{
    no_jpeg();
    return nullptr;
}

int swf_SetJPEGBitsLines(JpegBits *, U8 **, int)
{
    return -1;
}

int swf_SetJPEGBitsLine(JpegBits *, U8 *)
{
    return -1;
}

int swf_SetJPEGBitsFinish(JpegBits *)
{
    return -1;
}

int swf_SetJPEGBits(Tag *, const char *, int)
{
    no_jpeg();
    return -1;
}

int swf_SetJPEGBits2(Tag *, U16, U16, RGBA *, int)
{
    no_jpeg();
    return -1;
}

int swf_SetJPEGBits3(Tag *, U16, U16, RGBA *, int)
{
    no_jpeg();
    return -1;
}

// The sizes are set to 0 as for an unreadable file, so callers need no separate case for a build
// without libjpeg.
void swf_GetJPEGSize(const char *, int *width, int *height)
{
    *width = 0;
    *height = 0;
    no_jpeg();
}

void swf_SaveJPEG(const char *, RGBA *, int, int, int)
{
    no_jpeg();
}

RGBA *swf_JPEG2TagToImage(Tag *, int *width, int *height)
{
    *width = *height = 0;
    std::fprintf(stderr, "jalswf: Error: No JPEG library compiled in");
    return nullptr;
}

#endif
