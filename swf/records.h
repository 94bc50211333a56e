#ifndef SWF_RECORDS_H
#define SWF_RECORDS_H

// RECT, MATRIX, CXFORM, RGB/RGBA and GRADIENT records in tags, and the
// arithmetic on rectangles and matrices.

#include "swf/types.h"

// RECT continues at the current bit position; MATRIX and CXFORM start on a
// new byte. A null record writes the identity (unit) record.
int swf_SetRect(Tag *tag, const Rect *rect);
int swf_SetMatrix(Tag *tag, const Matrix *matrix);
int swf_SetCXForm(Tag *tag, const CXForm *cxform, int alpha);
int swf_SetRGB(Tag *tag, const RGBA *color);
int swf_SetRGBA(Tag *tag, const RGBA *color);
void swf_SetGradient(Tag *tag, const Gradient *gradient, int alpha);

// A null record reads and discards; a null tag gives the empty rectangle,
// the identity matrix and the unit colour transform.
int swf_GetRect(Tag *tag, Rect *rect);
int swf_GetMatrix(Tag *tag, Matrix *matrix);
int swf_GetCXForm(Tag *tag, CXForm *cxform, int alpha);
void swf_GetRGB(Tag *tag, RGBA *color);
void swf_GetRGBA(Tag *tag, RGBA *color);
void swf_GetGradient(Tag *tag, Gradient *gradient, int alpha); // arrays from jal_calloc
void swf_FreeGradient(Gradient *gradient);

void swf_ExpandRect(Rect *rect, Point p);
void swf_ExpandRect2(Rect *rect, const Rect *other);
void swf_ExpandRect3(Rect *rect, Point p, int radius);
Rect swf_ClipRect(Rect border, Rect rect);
Point swf_TurnPoint(Point p, const Matrix *m);
Rect swf_TurnRect(Rect r, const Matrix *m);

// (b*d + a*c) >> 16; warns when the result does not fit 32 bits.
int JALSWF_SP(int a, int b, int c, int d);
// a / b in 16.16 fixed point.
int JALSWF_QFIX(int a, int b);
// The matrix that applies m2 first and m1 after it.
Matrix *swf_MatrixJoin(Matrix *result, const Matrix *m1, const Matrix *m2);
// Maps (0,0), (width,0) and (0,height) onto the three given points.
Matrix *swf_MatrixMapTriangle(Matrix *m, int width, int height, int x0, int y0, int x1, int y1, int x2,
                              int y2);

#endif
