#ifndef TESSEL_MEDIA_H
#define TESSEL_MEDIA_H

// Outside media in the movie: .jpeg and .png images (each a bitmap for
// fills and a rectangle shape showing it, both under the image's name),
// .sound from WAV or MP3 files, .video streams, .quicktime references, and
// whole SWF movies included as a sprite with .swf (or the old .shape).
// A file that cannot be read, or holds nothing the command can use, is a
// script error that says why; an image kind this build cannot read (JPEG
// without libjpeg) warns and defines the placeholder shape under the name,
// so that later references still resolve.
// .soundtrack is accepted and does nothing.

#include "base/dict.h"

int c_image(StringMap *args); // .jpeg and .png
int c_sound(StringMap *args);
int c_soundtrack(StringMap *args);
int c_video(StringMap *args);
int c_quicktime(StringMap *args);
int c_swf(StringMap *args); // .swf and .shape

// .jpeg name filename quality, .png name filename; kind is "jpeg" or "png".
// quality is a JPEG quality from 0 to 100.
void s_image(const char *name, const char *kind, const char *filename, int quality);

// .sound name filename
void s_sound(const char *name, const char *filename);

// .video name width height (pixels)
void s_video(const char *name, int width, int height);

// .quicktime name url
void s_quicktime(const char *name, const char *url);

// .swf name filename as3name, .shape name filename (command is the one
// used, for the messages)
void s_includeswf(const char *name, const char *filename, const char *as3name, const char *command = "swf");

#endif
