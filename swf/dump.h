#ifndef SWF_DUMP_H
#define SWF_DUMP_H

// Debug dumps. A null stream means standard error.

#include "swf/types.h"

#include <cstdio>

struct Font;
struct Shape2;

// Tag lengths and names go to standard output, the frame lines to the stream.
void swf_DumpSWF(FILE *stream, Movie *movie);
void swf_DumpTag(FILE *stream, Tag *tag);
void swf_DumpHeader(FILE *stream, Movie *movie);
void swf_DumpMatrix(FILE *stream, const Matrix *matrix);
void swf_DumpGradient(FILE *stream, const Gradient *gradient);
// On standard output, coordinates in pixels.
void swf_DumpShape(const Shape2 *shape2);
void swf_DumpFont(const Font *font);

#endif
