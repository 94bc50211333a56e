#ifndef SWF_BITMAPS_H
#define SWF_BITMAPS_H

// Bitmap tags: JPEG bodies (DefineBitsJPEG2 and DefineBitsJPEG3 with its
// alpha plane) and lossless bodies (DefineBitsLossless and
// DefineBitsLossless2), written from RGBA buffers and read back into them.
//
// Pixel buffers are width x height RGBA records (alpha, red, green, blue),
// rows unpadded, top row first. The body writers append what follows the
// character id, which the caller writes first.
//
// Without libjpeg the JPEG functions keep their names but only report that
// the support is missing and give -1 or null.

#include "swf/types.h"

#include <zlib.h>

// The largest image the tag readers decode: the most pixels a player shows
// of one bitmap.
enum { SWF_MAX_BITMAP_PIXELS = 0x1000000 };

// 0: every alpha is 252 or more (also for an empty image); 1: the alphas are
// all below 4 or at least 252 and some are below 4; 2: some alpha lies in
// 4..251.
int swf_ImageHasAlpha(RGBA *pixels, int width, int height);
// Colour x alpha / 255, in place.
void swf_PreMultiplyAlpha(RGBA *pixels, int width, int height);

// Incremental JPEG encoding into a tag: a tables-only stream, then the image
// stream without tables. Rows are RGB, 3 bytes per pixel.
struct JpegBits;
JpegBits *swf_SetJPEGBitsStart(Tag *tag, int width, int height, int quality);
int swf_SetJPEGBitsLines(JpegBits *jpeg, U8 **rows, int n);
int swf_SetJPEGBitsLine(JpegBits *jpeg, U8 *row);
int swf_SetJPEGBitsFinish(JpegBits *jpeg);

// Re-encodes a JPEG file (grey, RGB or CMYK) into a DefineBitsJPEG2 body.
int swf_SetJPEGBits(Tag *tag, const char *path, int quality);
// DefineBitsJPEG2 body of an RGBA buffer (alpha dropped).
int swf_SetJPEGBits2(Tag *tag, U16 width, U16 height, RGBA *pixels, int quality);
// DefineBitsJPEG3 body: JPEG size, JPEG data, zlib-compressed alpha plane.
// 0, or -3, -4, -5 when zlib fails.
int swf_SetJPEGBits3(Tag *tag, U16 width, U16 height, RGBA *pixels, int quality);
// Size of a JPEG file from its header; both 0 when it cannot be read.
void swf_GetJPEGSize(const char *path, int *width, int *height);
// Writes the image as a JPEG file.
void swf_SaveJPEG(const char *path, RGBA *pixels, int width, int height, int quality);

// Lossless bodies. The lossless image chooses tag 20 or, with alpha, tag 36
// (premultiplying the buffer in place) and a colour-mapped or 32-bit body.
void swf_SetLosslessImage(Tag *tag, RGBA *pixels, int width, int height);
// Format 3: index rows padded to a multiple of 4 bytes; a null palette is the
// 256-entry grey ramp.
int swf_SetLosslessBitsIndexed(Tag *tag, U16 width, U16 height, U8 *indices, RGBA *palette, U16 colours);
// Format 3 with the grey ramp from width x height grey bytes (rows unpadded).
void swf_SetLosslessBitsGrayscale(Tag *tag, int width, int height, U8 *pixels);
// Format 5 (4 bytes a pixel), 4 (rows of 2 bytes a pixel padded to 4 bytes)
// or 3 (grey ramp, padded index rows).
int swf_SetLosslessBits(Tag *tag, U16 width, U16 height, void *pixels, U8 format);
// Distinct pixel values when there are at most 256 (in palette, when given,
// in the order of the colour hash), else width x height.
int swf_ImageGetNumberOfPaletteEntries(RGBA *pixels, int width, int height, RGBA *palette);
// Compresses the stream's pending input into the tag; finish also ends the
// zlib stream. 0 or the zlib error.
int JALSWF_deflate_wraper(Tag *tag, z_stream *zs, int finish);

// Reading: a new RGBA buffer (the caller frees it with free), or null.
RGBA *swf_ExtractImage(Tag *tag, int *width, int *height);
RGBA *swf_JPEG2TagToImage(Tag *tag, int *width, int *height);
RGBA *swf_DefineLosslessBitsTagToImage(Tag *tag, int *width, int *height);

// Merges the movie's JPEGTables into its DefineBits tags (as DefineBitsJPEG2)
// and removes the JPEGTables tag.
void swf_RemoveJPEGTables(Movie *movie);

// Makes a lossless and a JPEG tag of the image and links the shorter one
// (the lossless one for quality above 100) behind prev.
Tag *swf_AddImage(Tag *prev, int id, RGBA *pixels, int width, int height, int quality);

#endif
