#ifndef BASE_WAV_H
#define BASE_WAV_H

#include <cstdint>
#include <cstdio>

// A RIFF/WAVE sound. The caller owns the record and frees data.
struct WavSound {
    uint16_t tag; // format tag of the "fmt " chunk
    uint16_t channels;
    unsigned long sampsPerSec;
    unsigned long bytesPerSec;
    uint16_t align; // bytes per frame of all channels
    uint16_t bps;   // bits per sample
    uint8_t *data;  // malloc'd sample bytes
    uint32_t size;  // number of data bytes
};

// An 8-byte chunk header.
struct WavBlock {
    char id[5]; // the 4-byte id, NUL-terminated
    uint32_t size;
};

// Reads a RIFF/WAVE file. 1 on success, 0 on failure.
int wav_read(WavSound *wav, const char *path);
// Fills dest with 16-bit mono samples at the given rate; the caller frees
// dest->data. 1 on success, 0 when the samples cannot be converted.
int wav_convert2mono(const WavSound *src, WavSound *dest, int rate);
// Writes a canonical WAV file with a 44-byte header. 1, or 0 on failure.
int wav_write(const WavSound *wav, const char *path);
void wav_print(const WavSound *wav);
// 1, or 0 when fewer than 4 bytes of the id or of the size could be read.
int getWAVBlock(FILE *fi, WavBlock *block);

#endif
