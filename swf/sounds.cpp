/*
 * Builds sound tag bodies by appending fields to a Tag with the swf_Set writers. swf_SetSoundInfo
 * starts with a flag byte that announces which optional fields follow, and the define writers put
 * a format byte and a sample count ahead of the sound data. The streaming functions all end in
 * no_stream_support, which does not return.
 */
#include "swf/sounds.h"

#include "base/mem.h"
#include "swf/tags.h"

#include <cstdio>

void swf_SetSoundInfo(Tag *tag, SoundInfo *info)
{
    // A zero field gets no flag and no bytes, so an inpoint of 0 is written as absent.
    swf_SetU8(tag, static_cast<U8>((info->stop ? 0x20 : 0) | (info->nomultiple ? 0x10 : 0) |
                                   (info->envelopes ? 0x08 : 0) | (info->loops ? 0x04 : 0) |
                                   (info->outpoint ? 0x02 : 0) | (info->inpoint ? 0x01 : 0)));
    if (info->inpoint)
        swf_SetU32(tag, info->inpoint);
    if (info->outpoint)
        swf_SetU32(tag, info->outpoint);
    if (info->loops)
        swf_SetU16(tag, info->loops);
    if (info->envelopes) {
        swf_SetU8(tag, info->envelopes);
        for (int i = 0; i < info->envelopes; i++) {
            swf_SetU32(tag, info->pos[i]);
            swf_SetU16(tag, static_cast<U16>(info->left[i]));
            swf_SetU16(tag, static_cast<U16>(info->right[i]));
        }
    }
}

void swf_SetSoundDefineMP3(Tag *tag, const U8 *data, int length, unsigned rate, int channels, int frames)
{
    // Each threshold lies below a nominal rate, so nearby rates share its code: 22050 gives 2, and
    // with two channels the format byte is 0x22 | 0x08 | 0x01 = 0x2B.
    int code = rate > 39999 ? 3 : rate > 18999 ? 2 : rate > 7999 ? 1 : 0;
    swf_SetU8(tag, static_cast<U8>(0x22 | code << 2 | (channels >= 2 ? 1 : 0)));
    // An MPEG 1 frame (32 to 48 kHz) holds 1152 samples, MPEG 2 and 2.5
    // frames hold 576.
    U32 perframe = rate >= 32000 ? 1152 : 576;
    swf_SetU32(tag, static_cast<U32>(frames) * perframe);
    swf_SetU16(tag, 0); // seek samples
    swf_SetBlock(tag, data, length);
}

void swf_SetSoundDefineRaw(Tag *tag, const U8 *samples, int count)
{
    swf_SetU8(tag, 0x0e);
    swf_SetU32(tag, static_cast<U32>(count));
    swf_SetBlock(tag, samples, count * 2);
}

void swf_SetSoundDefine(Tag *tag, const U8 *samples, int count)
{
    swf_SetSoundDefineRaw(tag, samples, count);
}

[[noreturn]] static void no_stream_support()
{
    std::fprintf(stderr, "Error: no mp3 soundstream support compiled in.\n");
    jal_exit(1);
}

void swf_SetSoundStreamHead(Tag *, int)
{
    no_stream_support();
}

void swf_SetSoundStreamBlock(Tag *, const S16 *, int, int)
{
    no_stream_support();
}

void swf_SetSoundStreamEnd(Tag *)
{
    no_stream_support();
}
