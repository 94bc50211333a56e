#ifndef SWF_OBJECTS_H
#define SWF_OBJECTS_H

// Display-list placement: PlaceObject, PlaceObject2 and PlaceObject3 records
// and the blend-mode names.

#include "swf/filters.h"
#include "swf/types.h"

struct ActionRecord;

// One decoded placement record, owned by the caller.
struct PlaceObject {
    U8 flags; // the first flag byte as read; the writers compute their own
    U16 depth;
    U16 id;  // 0: the record modifies what is at the depth
    U8 move; // nonzero: modify the object already at the depth
    Matrix matrix;
    CXForm cxform;
    U16 ratio;  // 0 = none
    char *name; // heap-owned, null = none
    U16 clipdepth;
    ActionRecord *actions; // clip actions: never read, never written
    U8 blendmode;          // index into blendModeNames, 0 = none
    FilterList *filters;   // not owned by the record
};

// Blend-mode names by PlaceObject3 blend-mode value, then a null entry.
extern const char *blendModeNames[16];

// Decodes a placement tag from its start. A null tag gives a fresh record
// with the identity matrix and the unit colour transform.
void swf_GetPlaceObject(Tag *tag, PlaceObject *obj);
// Appends the record to the tag in the format of the tag's id.
void swf_SetPlaceObject(Tag *tag, PlaceObject *obj);
// Frees the name (the filters belong to whoever made them).
void swf_PlaceObjectFree(PlaceObject *obj);

// Append a PlaceObject2 body (PlaceObject3 for a tag of that id). Matrix,
// colour transform and name may be null; 0, or -1 for a null tag.
int swf_ObjectPlace(Tag *tag, U16 id, U16 depth, Matrix *m, CXForm *cx, const char *name);
int swf_ObjectPlaceClip(Tag *tag, U16 id, U16 depth, Matrix *m, CXForm *cx, const char *name, U16 clipdepth);
int swf_ObjectPlaceBlend(Tag *tag, U16 id, U16 depth, Matrix *m, CXForm *cx, const char *name, U8 blendmode);
int swf_ObjectMove(Tag *tag, U16 depth, Matrix *m, CXForm *cx);

// Identity, or all zero (a record that was only zeroed).
int isUnitMatrix(Matrix *m);
// Multipliers all 256 or all 0, addends all 0.
int isUnitCXForm(CXForm *cx);

#endif
