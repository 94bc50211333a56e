#ifndef BASE_PNG_H
#define BASE_PNG_H

// PNG images as 32-bit pixels, 4 bytes each in the order A, R, G, B, rows top
// to bottom without gaps.

// What the header reader takes from the IHDR chunk.
struct PngHeader {
    unsigned width;
    unsigned height;
    int bpp;  // bit depth
    int mode; // colour type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA
};

// Reads the file into a new malloc'd pixel block that the caller frees.
// Returns 1, or 0 after a message.
int png_load(const char *path, unsigned *width, unsigned *height, unsigned char **pixels);

// Reads only the header. Returns 1 with width and height, else 0.
int png_getdimensions(const char *path, unsigned *width, unsigned *height);

// All writers return 1, or 0 when the file could not be written.

// Lossless: a palette image when the pixels hold at most 255 distinct values,
// else RGBA; zlib level 9.
int png_write(const char *path, const unsigned char *pixels, unsigned width, unsigned height);
// Quantises to 1..256 colours and writes a palette image (alpha is dropped).
int png_write_palette_based(const char *path, const unsigned char *pixels, unsigned width, unsigned height,
                            int colours);
int png_write_palette_based_2(const char *path, const unsigned char *pixels, unsigned width, unsigned height);
// RGBA at zlib level 0.
int png_write_quick(const char *path, const unsigned char *pixels, unsigned width, unsigned height);

// The writer behind all of the above: colours above 256 means RGBA, 0 means an
// exact palette when the image allows one, 1..256 quantises to that many.
int png_write_palette_based2(const char *path, const unsigned char *pixels, unsigned width, unsigned height,
                             int colours, int level);

#endif
