#ifndef TESSEL_HANDLERS_H
#define TESSEL_HANDLERS_H

#include "base/dict.h"
#include "tessel/fonts.h"
#include "tessel/movie.h"

// The command handlers. Each takes the map that parseArguments made from the
// command's row; the result is ignored.
int c_flash(StringMap *args);
int c_frame(StringMap *args);
int c_swf(StringMap *args);
int c_image(StringMap *args);
int c_movie(StringMap *args);
int c_sound(StringMap *args);
int c_font(StringMap *args);
int c_soundtrack(StringMap *args);
int c_quicktime(StringMap *args);
int c_video(StringMap *args);
int c_define(StringMap *args);
int c_point(StringMap *args);
int c_gradient(StringMap *args);
int c_interpolation(StringMap *args);
int c_outline(StringMap *args);
int c_textshape(StringMap *args);
int c_blur(StringMap *args);
int c_gradientglow(StringMap *args);
int c_dropshadow(StringMap *args);
int c_bevel(StringMap *args);
int c_primitive(StringMap *args);
int c_egon(StringMap *args);
int c_text(StringMap *args);
int c_edittext(StringMap *args);
int c_morphshape(StringMap *args);
int c_button(StringMap *args);
int c_show(StringMap *args);
int c_on_press(StringMap *args);
int c_on_release(StringMap *args);
int c_on_move_in(StringMap *args);
int c_on_move_out(StringMap *args);
int c_on_key(StringMap *args);
int c_play(StringMap *args);
int c_stop(StringMap *args);
int c_nextframe(StringMap *args);
int c_previousframe(StringMap *args);
int c_put(StringMap *args);
int c_startclip(StringMap *args);
int c_move(StringMap *args);
int c_smove(StringMap *args);
int c_sweep(StringMap *args);
int c_change(StringMap *args);
int c_schange(StringMap *args);
int c_jump(StringMap *args);
int c_del(StringMap *args);
int c_texture(StringMap *args);
int c_toggle(StringMap *args);
int c_sprite(StringMap *args);
int c_action(StringMap *args);
int c_initaction(StringMap *args);
int c_end(StringMap *args);

#endif
