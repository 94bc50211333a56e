/*
 * Reads a WAV file into a WavSound, converts such a sound to 16-bit mono at another rate, and
 * writes or prints one. wav_read walks the chunks, taking the format fields from "fmt " and a
 * malloc'd sample block from "data"; wav_convert2mono leaves its source alone and allocates a new
 * block; wav_write puts a plain 44-byte header before the samples. Numbers are assembled and split
 * byte by byte, so the host's byte order does not matter.
 */
#include "base/wav.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

#include "base/mem.h"

static uint32_t get_le32(const unsigned char *p)
{
    // Each byte is widened before the shift, since a top byte of 0x80 or more would not fit a
    // signed int after << 24.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint16_t get_le16(const unsigned char *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

// On success the file stands at the first byte of the chunk's contents, which wav_read relies on
// for its positions. A header cut short gives 0 and so also ends the chunk walk.
int getWAVBlock(FILE *fi, WavBlock *block)
{
    unsigned char b[4];
    if (fread(block->id, 1, 4, fi) != 4)
        return 0;
    block->id[4] = 0;
    if (fread(b, 1, 4, fi) != 4)
        return 0;
    block->size = get_le32(b);
    return 1;
}

int wav_read(WavSound *wav, const char *path)
{
    memset(wav, 0, sizeof(*wav));
    // Closes the file on every return below.
    Owned<FILE, fclose> file(fopen(path, "rb"));
    FILE *fi = file.get();
    if (!fi)
        return 0;

    if (fseeko(fi, 0, SEEK_END) != 0)
        return 0;
    const int64_t length = ftello(fi);
    fseeko(fi, 0, SEEK_SET);

    WavBlock block;
    if (!getWAVBlock(fi, &block))
        return 0;
    if (strcmp(block.id, "RIFF") != 0) {
        fprintf(stderr, "wav_read: not a WAV file\n");
        return 0;
    }
    // The RIFF size is compared with the file length as 32-bit numbers.
    const uint32_t l32 = (uint32_t)length;
    uint32_t riff = block.size;
    // The RIFF size leaves out its own 8-byte header, so a file of 1044 bytes should say 1036. A
    // mismatch only brings a warning; the walk below goes by the real file length.
    if (l32 > riff + 8)
        fprintf(stderr, "wav_read: warning - more tags (%lu extra bytes)\n", (unsigned long)(l32 - riff - 8));
    // Some files give the full length instead; adjusting it here avoids a false warning about 8
    // missing bytes.
    if (l32 == riff)
        riff = l32 - 8;
    if (l32 < riff + 8)
        fprintf(stderr, "wav_read: warning - short file (%lu bytes missing)\n",
                (unsigned long)(riff + 8 - l32));

    char wave[4];
    if (fread(wave, 1, 4, fi) != 4)
        return 0;
    if (memcmp(wave, "WAVE", 4) != 0) {
        fprintf(stderr, "wav_read: not a WAV file (2)\n");
        return 0;
    }

    // Chunk walk; positions in 64 bits, so that no size can wrap them.
    int64_t start = ftello(fi);
    while (getWAVBlock(fi, &block)) {
        const int64_t pos = ftello(fi);
        if (!strcmp(block.id, "fmt ")) {
            unsigned char f[16];
            // Only the common 16 bytes are read; a longer chunk is passed over by the seek below.
            // On failure, samples from an earlier data chunk are released so that the caller gets
            // none.
            if (fread(f, 1, 16, fi) != 16) {
                free(wav->data);
                wav->data = nullptr;
                wav->size = 0;
                return 0;
            }
            wav->tag = get_le16(f);
            wav->channels = get_le16(f + 2);
            wav->sampsPerSec = get_le32(f + 4);
            wav->bytesPerSec = get_le32(f + 8);
            wav->align = get_le16(f + 12);
            wav->bps = get_le16(f + 14);
        } else if (!strcmp(block.id, "data")) {
            // Never claim more than the file holds.
            uint32_t want = block.size;
            if ((int64_t)want > length - pos)
                want = length > pos ? (uint32_t)(length - pos) : 0;
            // A later data chunk replaces an earlier one, whose block would otherwise leak.
            free(wav->data);
            wav->data = nullptr;
            wav->size = 0;
            size_t got = 0;
            unsigned char *data = nullptr;
            if (want) {
                data = (unsigned char *)malloc(want);
                if (!data) {
                    fprintf(stderr, "Out of memory (%d bytes needed)", (int)want);
                    return 0;
                }
                got = fread(data, 1, want, fi);
            }
            if (!got) {
                fprintf(stderr, "Error: Couldn't read WAV data block\n");
                free(data);
                return 0;
            }
            if (got < block.size)
                fprintf(stderr, "Warning: data block of size %d is only %d bytes (%d bytes missing)\n",
                        (int)block.size, (int)got, (int)(block.size - got));
            wav->data = data;
            wav->size = (uint32_t)got;
        }
        // "LIST" and every other chunk: skipped. A chunk of odd size is
        // followed by a pad byte of 0; writers that leave it out go straight
        // on with the next chunk id, which is never 0.
        int64_t next = pos + block.size;
        // With contents at 44 and size 5, next is 49; a 0 byte there moves it to 50. The peek
        // shifts the file position, but the seek below sets it again.
        if ((block.size & 1) && next < length && fseeko(fi, next, SEEK_SET) == 0 && fgetc(fi) == 0)
            next++;
        if (next >= length || next <= start)
            break;
        if (fseeko(fi, next, SEEK_SET) != 0)
            break;
        start = next;
    }
    // Reached even when no data chunk was found; data is then still null and size 0.
    return 1;
}

int wav_convert2mono(const WavSound *src, WavSound *dest, int rate)
{
    // Clearing dest first means it must not be the same object as src, and leaves data null on
    // each failure below.
    memset(dest, 0, sizeof(*dest));
    dest->tag = src->tag;
    dest->channels = 1;
    dest->sampsPerSec = rate;
    dest->bytesPerSec = 2ul * rate;
    dest->align = 2;
    dest->bps = 16;
    if (src->bps != 8 && src->bps != 16 && src->bps != 32) {
        fprintf(stderr, "Unsupported bitspersample value: %d\n", src->bps);
        return 0;
    }
    // These values serve as divisors or scale the output, so zero is refused before any
    // arithmetic.
    if (!src->align || !src->sampsPerSec || !src->channels || rate <= 0) {
        fprintf(stderr, "Can't convert sound: %d channels, block align %d, %lu samples/sec to %d\n",
                src->channels, src->align, src->sampsPerSec, rate);
        return 0;
    }
    const double ratio = (double)rate / (double)src->sampsPerSec;
    const uint32_t frames = src->size / src->align;
    const double target = frames * ratio;
    // Repeated samples of the last frames land in 128 spare bytes.
    if (2 * target + 128 > INT32_MAX) {
        fprintf(stderr, "Can't convert sound: %.0f samples are too many\n", target);
        return 0;
    }
    const size_t bytes = (size_t)(2 * target) + 128;
    unsigned char *out = (unsigned char *)calloc(bytes, 1);
    if (!out)
        return 0;
    const size_t capacity = bytes / 2;
    const unsigned sample_bytes = src->bps / 8;
    // Counts complete samples, so the check in the loop keeps reads inside the source even when
    // align disagrees with channels and sample width.
    const uint64_t whole = src->size / sample_bytes;
    // Going up from 11025 to 44100 the ratio is 4, so each frame is written 5 times from positions
    // 0, 4, 8 and so on, and the next frame overwrites the surplus. Rounding up this way leaves no
    // gaps for fractional ratios. Going down, one write is enough, and where several frames hit
    // the same position the last one wins.
    const uint64_t reps = ratio > 1 ? (uint64_t)std::floor(ratio + 1) : 1;
    double p = 0;
    for (uint64_t k = 0; k < frames; k++, p += ratio) {
        if (k * src->channels >= whole)
            break;
        // Picks the first channel of the frame; the others are not mixed in.
        const uint64_t off = k * src->channels * sample_bytes;
        unsigned char lo, hi;
        switch (src->bps) {
        case 8:
            lo = 0;
            // 8-bit samples are unsigned around 128, so 200 becomes 72 in the high byte, which is
            // 18432 as a 16-bit sample.
            hi = (unsigned char)(src->data[off] - 128);
            break;
        case 16:
            lo = src->data[off];
            hi = src->data[off + 1];
            break;
        default:
            // Little-endian order puts the upper 16 bits in the last two bytes; the lower ones are
            // dropped.
            lo = src->data[off + 2];
            hi = src->data[off + 3];
            break;
        }
        const uint64_t first = (uint64_t)std::floor(p);
        for (uint64_t i = first; i < first + reps && i < capacity; i++) {
            out[2 * i] = lo;
            out[2 * i + 1] = hi;
        }
    }
    dest->data = out;
    // Leaves out the spare bytes: 100 frames at ratio 4 give 800 bytes from a block of 928.
    dest->size = 2 * (uint32_t)target;
    return 1;
}

static void put_le32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

static void put_le16(unsigned char *p, uint16_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

int wav_write(const WavSound *wav, const char *path)
{
    FILE *fi = fopen(path, "wb");
    if (!fi)
        return 0;
    unsigned char h[44];
    memcpy(h, "RIFF", 4);
    // The 44 header bytes less the first 8 make 36, so 1000 sample bytes give 1036.
    put_le32(h + 4, wav->size + 36);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, wav->tag);
    put_le16(h + 22, wav->channels);
    put_le32(h + 24, (uint32_t)wav->sampsPerSec);
    put_le32(h + 28, (uint32_t)wav->bytesPerSec);
    put_le16(h + 32, wav->align);
    put_le16(h + 34, wav->bps);
    memcpy(h + 36, "data", 4);
    put_le32(h + 40, wav->size);
    printf("writing %d converted bytes\n", (int)wav->size);
    bool ok = fwrite(h, 1, 44, fi) == 44;
    if (ok && wav->size)
        ok = fwrite(wav->data, 1, wav->size, fi) == wav->size;
    // Buffered bytes may reach the disk only now, so a failed close counts as a failed write.
    if (fclose(fi) != 0)
        ok = false;
    return ok ? 1 : 0;
}

void wav_print(const WavSound *wav)
{
    printf("tag:%04x channels:%d samples/sec:%lu bytes/sec:%lu align:%d bits/sample:%d size:%d\n", wav->tag,
           wav->channels, wav->sampsPerSec, wav->bytesPerSec, wav->align, wav->bps, (int)wav->size);
}
