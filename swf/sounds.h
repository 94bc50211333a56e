#ifndef SWF_SOUNDS_H
#define SWF_SOUNDS_H

// Sound tag bodies: DefineSound for MP3 and raw samples, and the SOUNDINFO
// record of StartSound.

#include "swf/types.h"

// How a StartSound plays its sound. Zero values mean absent.
struct SoundInfo {
    U8 stop;       // stop the sound instead of starting it
    U8 nomultiple; // don't start it while it plays
    U32 inpoint;   // first sample played
    U32 outpoint;  // last sample played
    U16 loops;
    U8 envelopes; // number of envelope points in pos, left and right
    U32 *pos;     // sample position per point
    U32 *left;    // level per point, written as U16
    U32 *right;
};

void swf_SetSoundInfo(Tag *tag, SoundInfo *info);

// DefineSound body after the id: MP3 frames (16 bit, the rate's code, stereo
// for two channels) with their sample count.
void swf_SetSoundDefineMP3(Tag *tag, const U8 *data, int length, unsigned rate, int channels, int frames);
// Raw 16-bit mono samples at 44100 Hz, 2 bytes each.
void swf_SetSoundDefineRaw(Tag *tag, const U8 *samples, int count);
void swf_SetSoundDefine(Tag *tag, const U8 *samples, int count);

// Streaming sound is not part of this library: each of these reports it and
// ends the program.
void swf_SetSoundStreamHead(Tag *tag, int avgnumsamples);
void swf_SetSoundStreamBlock(Tag *tag, const S16 *samples, int numsamples, int first);
void swf_SetSoundStreamEnd(Tag *tag);

#endif
