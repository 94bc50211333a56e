#ifndef SWF_MOVIE_H
#define SWF_MOVIE_H

// Whole SWF files: reading a movie into its tag list and writing it out,
// plain ("FWS") or with a zlib-compressed body ("CWS"), to a descriptor, a
// Writer, a file or standard output behind an HTTP header.

#include "base/bitio.h"
#include "swf/types.h"

// When set, FileAttributes tags are written like any other tag and none is
// made by the writer.
extern int no_extra_tags;

// Reading. The result is the byte count of the stream the tags came from, or
// -1 when the input is no SWF movie (the movie is then zeroed).
int swf_ReadSWF(int fd, Movie *movie);
int swf_ReadSWF2(Reader *reader, Movie *movie);
Movie *swf_OpenSWF(const char *path); // null when the file cannot be opened
Tag *swf_ReadTag(Reader *reader, Tag *previous);
// Makes the movie a container of one RAWABC tag holding the file.
int swf_ReadABCfile(const char *path, Movie *movie);

// Bit fields and a RECT straight from a Reader.
U32 reader_GetBits(Reader *reader, int nbits);
S32 reader_GetSBits(Reader *reader, int nbits);
void reader_GetRect(Reader *reader, Rect *rect);

// Writing. fd < 0 (or a null writer for the tag writer) only measures.
// Results: the file length, or -1 when anything could not be written.
int swf_WriteSWF(int fd, Movie *movie);
int swf_WriteSWF2(Writer *writer, Movie *movie);
// As swf_WriteSWF, for a movie that is not needed afterwards: each tag is
// freed as soon as its bytes are written (for a compressed movie, gathered
// for the compressor), so that the movie is not held twice; it has no tags
// when the call returns.
int swf_WriteSWFAndFree(int fd, Movie *movie);
int swf_WriteTag(int fd, Tag *tag);
int swf_WriteTag2(Writer *writer, Tag *tag);
int swf_WriteHeader(int fd, Movie *movie);
int swf_WriteHeader2(Writer *writer, Movie *movie);
int swf_WriteCGI(Movie *movie);
int swf_SaveSWF(Movie *movie, const char *path); // 1 on success, 0 after a message
U32 swf_DefineSprite_GetRealSize(Tag *tag);
// Size of the header a tag of this id and data length gets on file: 2 for
// the short form, 6 for the long form (always used for the bitmap tags and
// SoundStreamBlock), 0 for a packed tag (its data holds the headers).
int swf_TagHeaderSize(U16 id, U32 len);
// Stores that header in out (room for 6 bytes); gives its size.
int swf_SetTagHeader(U8 *out, U16 id, U32 len);
Movie *swf_CopySWF(const Movie *movie);

#endif
