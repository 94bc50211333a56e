#ifndef AS3_ABC_CLASSGEN_H
#define AS3_ABC_CLASSGEN_H

// ActionScript 3 classes written straight as ABC code, for movies of
// version 9 and above: the class of an embedded font (a subclass of
// flash.text.Font bound to the font's character id), and a main-timeline
// class that gives a movie's buttons what their ActionScript 1 actions did
// (go to a frame, open a URL) and can stop the movie on every frame. Each
// goes into a DoABC tag with a SymbolClass tag that binds the class.

#include <cstdint>

#include "swf/fonts.h"
#include "swf/types.h"

// Inserts behind tag a DoABC tag with the font class (class_name in the
// one-string name syntax, "Font1" or "fonts::Font1") and behind that a
// SymbolClass tag binding it to font_id; returns the SymbolClass tag.
Tag *swf_AddAS3FontDefine(Tag *tag, U16 font_id, const char *class_name);

// Writes a version-9 movie with the font as DefineFont3, its name and
// export tags and its font class, named by the font's name ("font" without
// one). The font gets a layout when it has none; its id stays as it was
// (id 0 is written as 1).
void swf_WriteFont_AS3(Font *font, const char *path);

// Puts before the movie's first tag a DoABC tag with the class of the main
// timeline, and behind it the SymbolClass tag that binds it. Button
// definitions get click handlers from the first action of their action
// list: a GotoFrame goes to and stops at that frame, a GetURL opens the URL;
// with dispatch_events both instead dispatch a link TextEvent (the text
// "frame<n>_<suffix>" or the URL). With stop_each_frame every frame stops.
// The class is named "jal.MainTimeline_<suffix>", the suffix a digest of the
// movie's tags and the current time.
void swf_AddButtonLinks(Movie *movie, int stop_each_frame, int dispatch_events);

// The current time in seconds that the button-link suffix takes; a test may
// point it elsewhere to fix the output.
extern uint32_t (*abc_current_time)();

// Appends n bytes from the source's read position (which moves past them)
// to the destination. With fewer bytes left it copies those and says so;
// gives the number of bytes copied.
int swf_CopyData(Tag *to, Tag *from, int n);

#endif
