/*
 * Collects the MPEG audio frames of a file into one malloc'd block and describes them by the first
 * frame. mp3_read steps from header to header, skipping ID3 tags, and computes each frame's length
 * from its header to find the next. Frames gather in a FrameBuffer, which frees itself on return;
 * the result is a copy of exact size that passes to the record, and mp3_clear later frees it.
 */
#include "base/mp3.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/mem.h"

// Layer III bit rates (kbit/s) and sample rates (Hz), by the version bits of
// the frame header: 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1.
static const unsigned BR[4][16] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};
static const unsigned SR[4][4] = {
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

namespace
{

// The frames kept so far, one after the other.
struct FrameBuffer {
    unsigned char *data = nullptr;
    size_t size = 0, cap = 0;
    ~FrameBuffer() { free(data); }
    unsigned char *grow(size_t n)
    {
        if (size + n > cap) {
            // Capacity doubles until the request fits: with 65000 of 65536 bytes used, 1000 more
            // give 131072.
            size_t c = cap ? cap * 2 : 65536;
            while (c < size + n)
                c *= 2;
            // The result goes through d because a failed realloc leaves the old block allocated;
            // data still owns it and the earlier frames survive.
            unsigned char *d = (unsigned char *)realloc(data, c);
            if (!d)
                return nullptr;
            data = d;
            cap = c;
        }
        unsigned char *p = data + size;
        size += n;
        return p;
    }
};

// Skips n bytes; reads them when the file cannot seek. False on a short file.
bool skip_bytes(FILE *fi, unsigned long n)
{
    if (fseek(fi, (long)n, SEEK_CUR) == 0)
        return true;
    unsigned char buf[4096];
    while (n) {
        size_t chunk = n < sizeof(buf) ? n : sizeof(buf);
        if (fread(buf, 1, chunk, fi) != chunk)
            return false;
        n -= chunk;
    }
    return true;
}

} // namespace

int mp3_read(Mp3Sound *mp3, const char *path)
{
    Owned<FILE, fclose> file(fopen(path, "rb"));
    FILE *fi = file.get();
    if (!fi)
        return 0;

    FrameBuffer frames;
    unsigned count = 0;
    unsigned first_rate = 0, first_mode = 0;
    unsigned char b[10];
    while (fread(b, 1, 4, fi) == 4) {
        if (b[0] == 'I' && b[1] == 'D' && b[2] == '3') {
            if (fread(b + 4, 1, 6, fi) != 6)
                break;
            // The tag size has seven bits per byte, highest first: bytes 0, 0, 2, 1 give 2 * 128 +
            // 1 = 257.
            unsigned long size =
                ((unsigned long)b[6] << 21) + ((unsigned long)b[7] << 14) + (b[8] << 7) + b[9];
            fprintf(stderr, "readMP3: skipping ID3 tag (10+%u bytes)\n", (unsigned)size);
            if (!skip_bytes(fi, size))
                break;
            continue;
        }
        // The top eleven bits must be set. Other data ends the loop, but the frames already
        // collected still count.
        if (b[0] != 0xFF || b[1] < 0xE0) {
            fprintf(stderr, "readMP3: invalid header %02X %02X %02X %02X\n", b[0], b[1], b[2], b[3]);
            break;
        }
        const unsigned version = (b[1] >> 3) & 3;
        const unsigned bitrate = BR[version][b[2] >> 4] * 1000;
        const unsigned samprate = SR[version][(b[2] >> 2) & 3];
        const unsigned padding = (b[2] >> 1) & 1;
        const unsigned chanmode = b[3] >> 6;
        if (!bitrate || !samprate) {
            // Free format, a reserved rate or a reserved version: no frame
            // size can be known.
            fprintf(stderr, "readMP3: unsupported frame header %02X %02X %02X %02X\n", b[0], b[1], b[2],
                    b[3]);
            break;
        }
        // For MPEG 1 at 128 kbit/s and 44100 Hz, 144 * 128000 / 44100 gives 417 bytes, or 418 with
        // padding; the header is included.
        const unsigned size = (version == 3 ? 144u : 72u) * bitrate / samprate + padding;
        // The upper bound is the capacity of frame below; the lower keeps the unsigned size - 4
        // from wrapping.
        if (size > 2048 || size < 4)
            break;
        if (!count) {
            first_rate = samprate;
            first_mode = chanmode;
        } else {
            if (samprate != first_rate)
                fprintf(stderr, "readMP3: sampling rate changed?\n");
            if (chanmode != first_mode)
                fprintf(stderr, "readMP3: chanmode changed?\n");
        }
        // The frame is read here first, so a truncated one adds nothing to frames.
        unsigned char frame[2048];
        memcpy(frame, b, 4);
        if (fread(frame + 4, 1, size - 4, fi) != size - 4) {
            fprintf(stderr, "readMP3: short read at frame %u\n", count);
            break;
        }
        unsigned char *dst = frames.grow(size);
        if (!dst) {
            fprintf(stderr, "readMP3: malloc failed\n");
            break;
        }
        memcpy(dst, frame, size);
        count++;
    }
    if (!count) {
        fprintf(stderr, "readMP3: not a MP3 file\n");
        return 0;
    }
    unsigned char *data = (unsigned char *)malloc(frames.size);
    if (!data) {
        fprintf(stderr, "readMP3: malloc failed\n");
        return 0;
    }
    memcpy(data, frames.data, frames.size);
    // The record is written only after the last possible failure, so a return of 0 leaves it
    // untouched. Its old data is not freed here.
    mp3->SampRate = (uint16_t)first_rate;
    mp3->Channels = first_mode == 3 ? 1 : 2;
    mp3->NumFrames = count;
    mp3->data = data;
    mp3->size = frames.size;
    return 1;
}

void mp3_clear(Mp3Sound *mp3)
{
    free(mp3->data);
    // Nulling the pointer makes a repeated call harmless; the other fields keep their values.
    mp3->data = nullptr;
}
