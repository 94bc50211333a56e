#ifndef BASE_MP3_H
#define BASE_MP3_H

#include <cstdint>

// The MPEG audio frames of a file. The caller owns the record; mp3_clear
// releases the frames.
struct Mp3Sound {
    uint16_t SampRate;  // Hz, of the first frame
    uint8_t Channels;   // 1 when the first frame is mono, else 2
    uint32_t NumFrames; // frames kept
    uint8_t *data;      // the frames, headers included, one after the other; malloc'd
    unsigned long size; // bytes of data
};

// Reads the frames of an MPEG audio file. 1 on success, 0 on failure.
int mp3_read(Mp3Sound *mp3, const char *path);
void mp3_clear(Mp3Sound *mp3);

#endif
