/*
 * Prints movies, tags, matrices, gradients, shapes and fonts as readable text without changing
 * them. The functions are independent of each other and share only the choice of stream; shapes
 * and fonts take no stream and go to standard output. Stored integers are converted while
 * printing: twips are divided by 20 to give pixels, and fixed-point factors by 65536.
 */
#include "swf/dump.h"

#include "swf/fonts.h"
#include "swf/shapes.h"
#include "swf/tagnames.h"

static FILE *out(FILE *stream)
{
    return stream ? stream : stderr;
}

void swf_DumpSWF(FILE *stream, Movie *movie)
{
    std::fprintf(out(stream), "vvvvvvvvvvvvvvvvvvvvv\n");
    // Walks the linked list in file order; a tag type without a known name is still listed, with
    // its length.
    for (Tag *t = movie->firstTag; t; t = t->next) {
        const char *name = swf_TagGetName(t);
        std::printf("%8d %s\n", static_cast<int>(t->len), name ? name : "UNKNOWN");
    }
    std::fprintf(out(stream), "^^^^^^^^^^^^^^^^^^^^^\n");
}

void swf_DumpTag(FILE *stream, Tag *tag)
{
    FILE *f = out(stream);
    for (U32 i = 0; i < tag->len; i++) {
        // The break comes before each row, the first included: 20 bytes give an empty line, a row
        // of 16 and a row of 4. An empty tag prints just the final newline.
        if (i % 16 == 0)
            std::fprintf(f, "\n");
        std::fprintf(f, "%02x ", tag->data[i]);
    }
    std::fprintf(f, "\n");
}

void swf_DumpHeader(FILE *stream, Movie *movie)
{
    FILE *f = out(stream);
    std::fprintf(f, "File size\t%u\n", movie->fileSize);
    // Whole pixels, with the remainder dropped: an xmin of 0 and an xmax of 11010 print as 550.
    std::fprintf(f, "Movie width\t%u\n",
                 static_cast<unsigned>((movie->movieSize.xmax - movie->movieSize.xmin) / 20));
    std::fprintf(f, "Movie height\t%u\n",
                 static_cast<unsigned>((movie->movieSize.ymax - movie->movieSize.ymin) / 20));
    std::fprintf(f, "Frame rate\t%u.%u\n", static_cast<unsigned>(movie->frameRate >> 8),
                 static_cast<unsigned>(movie->frameRate & 0xFF));
    std::fprintf(f, "Frame count\t%u\n", static_cast<unsigned>(movie->frameCount));
}

void swf_DumpMatrix(FILE *stream, const Matrix *m)
{
    // Two rows, each with two factors in hexadecimal, then the same factors and the offset as
    // decimals. A factor of 0x00018000 reads 1.50, -1.0 shows as ffff0000, and an offset of 50
    // twips reads 2.50. The last line repeats the offsets as raw twips in hexadecimal.
    FILE *f = out(stream);
    std::fprintf(f, "[%08x][%08x] %5.2f %5.2f %5.2f\n", static_cast<unsigned>(m->sx),
                 static_cast<unsigned>(m->r1), m->sx / 65536.0, m->r1 / 65536.0, m->tx / 20.0);
    std::fprintf(f, "[%08x][%08x] %5.2f %5.2f %5.2f\n", static_cast<unsigned>(m->r0),
                 static_cast<unsigned>(m->sy), m->r0 / 65536.0, m->sy / 65536.0, m->ty / 20.0);
    std::fprintf(f, " %08x, %08x \n", static_cast<unsigned>(m->tx), static_cast<unsigned>(m->ty));
}

void swf_DumpGradient(FILE *stream, const Gradient *g)
{
    FILE *f = out(stream);
    std::fprintf(f, "%d gradient steps\n", g->num);
    // The colour is printed in the order red, green, blue, alpha, followed by its ratio, a byte
    // from 0 to 255. With no steps just the count appears.
    for (int i = 0; i < g->num; i++)
        std::fprintf(f, "%d) %02x%02x%02x%02x at %d\n", i, g->rgba[i].r, g->rgba[i].g, g->rgba[i].b,
                     g->rgba[i].a, g->ratios[i]);
}

void swf_DumpShape(const Shape2 *shape2)
{
    // Each line shows the end point of a segment and the style indices in force for it. A curve
    // prints its control point (sx, sy) first. An element of another type prints nothing, and an
    // empty list gives no output.
    for (const ShapeLine *l = shape2->lines; l; l = l->next) {
        if (l->type == SHAPELINE_MOVETO)
            std::printf("moveTo %.2f,%.2f (fill0:%d fill1:%d line:%d)\n", l->x / 20.0, l->y / 20.0,
                        l->fillstyle0, l->fillstyle1, l->linestyle);
        else if (l->type == SHAPELINE_LINETO)
            std::printf("lineTo %.2f,%.2f (fill0:%d fill1:%d line:%d)\n", l->x / 20.0, l->y / 20.0,
                        l->fillstyle0, l->fillstyle1, l->linestyle);
        else if (l->type == SHAPELINE_SPLINETO)
            std::printf("splineTo %.2f,%.2f %.2f,%.2f (fill0:%d fill1:%d line:%d)\n", l->sx / 20.0,
                        l->sy / 20.0, l->x / 20.0, l->y / 20.0, l->fillstyle0, l->fillstyle1, l->linestyle);
    }
}

void swf_DumpFont(const Font *font)
{
    std::printf("ID: %d\n", font->id);
    std::printf("Version: %d\n", font->version);
    // The name may be null, which must not reach %s.
    std::printf("name: %s\n", font->name ? reinterpret_cast<const char *>(font->name) : "(null)");
    std::printf("characters: %d\n", font->numchars);
    std::printf("biggest mapped ascii value: %d\n", font->maxascii);
    std::printf("layout: %s\n", font->layout ? "yes" : "no");
    // The metrics live in the optional layout record, so they can be read only when it is there.
    if (font->layout) {
        std::printf(" ascent:%d\n", font->layout->ascent);
        std::printf(" descent:%d\n", font->layout->descent);
        std::printf(" leading:%d\n", font->layout->leading);
        std::printf(" bounds: (not shown)\n");
        std::printf(" kerning records:%d\n", font->layout->kerningcount);
        std::printf(" kerning records: (not shown)\n");
    }
    std::printf("style: %d\n", font->style);
    std::printf("encoding: %d\n", font->encoding);
    std::printf("language: %d\n", font->language);
}
