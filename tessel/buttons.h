#ifndef TESSEL_BUTTONS_H
#define TESSEL_BUTTONS_H

// Buttons: .button name ... .end builds a DefineButton2 character from the
// .show commands inside it (each gives a character to the states it names:
// up, over, down, hit; a state shows every character given for it, in
// order) and the event actions of .on_press, .on_release, .on_move_in,
// .on_move_out and .on_key. Consecutive .on_* commands collect their
// condition bits until one of them is followed by a label holding the code.
//
// .show is parsed with the placement commands, which call s_buttonput.

#include <vector>

#include "base/dict.h"
#include "swf/types.h"
#include "tessel/actioncode.h"
#include "tessel/placement.h"

// Condition bits of a button action.
enum {
    COND_IDLE_OVERUP = 0x1,
    COND_OVERUP_IDLE = 0x2,
    COND_OVERUP_OVERDOWN = 0x4,
    COND_OVERDOWN_OVERUP = 0x8,
    COND_OVERDOWN_OUTDOWN = 0x10,
    COND_OUTDOWN_OVERDOWN = 0x20,
    COND_OUTDOWN_IDLE = 0x40,
    COND_IDLE_OVERDOWN = 0x80,
    COND_OVERDOWN_IDLE = 0x100,
    COND_KEY_SHIFT = 9, // bits 9 to 15: the key code
};

// The open button (one at a time; cleared by each .button).
struct ButtonState {
    U8 states; // the BS_ bits of the states that show it (one .show)
    U16 id;    // character id
    Matrix matrix;
    CXForm cxform;
};
struct ButtonDef {
    int endofshapes = 0; // the state records are written
    int nr_actions = 0;
    std::vector<ButtonState> records; // one per .show, in order
};
extern ButtonDef mybutton;
// Condition bits waiting for the .on_* command that carries the code.
extern int current_button_flags;

// .button name as3name ... .end, .show name ... as, and the events .on_press
// position, .on_release position, .on_move_in state, .on_move_out state,
// .on_key key.
int c_button(StringMap *args);
int c_show(StringMap *args);
int c_on_press(StringMap *args);
int c_on_release(StringMap *args);
int c_on_move_in(StringMap *args);
int c_on_move_out(StringMap *args);
int c_on_key(StringMap *args);

void s_button(const char *name, const char *as3name);

// Appends a condition with the bits and the compiled code (which starts at
// origin) to the open button; nothing without bits.
void s_buttonaction(int flags, const char *code, const CodeOrigin &origin);

// A state record of the open button (.show, parsed by c_placement).
void s_buttonput(const char *character, const char *as, Parameters p);

// The .end of a button, before its entry is popped: finishes the button's
// records and actions in its DefineButton2 tag.
void s_finishButton(Tag *buttontag);

#endif
