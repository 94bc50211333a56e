// Parts of .end and of the dictionaries that belong to commands not written
// yet. None of them can be reached: nothing can create an instance, a font,
// a clip or a button, or set a movie's ActionScript 3 flag, until those
// commands exist. Whoever writes one defines it in their own file and
// deletes it here.
#include "base/mem.h"
#include "tessel/movie.h"

[[noreturn]] static void unreachable(const char *what)
{
    jal_check_failed(what, __FILE__, __LINE__);
}

void writeInstance(Instance *)
{
    unreachable("writeInstance without placement commands");
}

void free_instance(void *)
{
    unreachable("free_instance without placement commands");
}

void free_font(void *)
{
    unreachable("free_font without font commands");
}

void s_endClip()
{
    unreachable("s_endClip without .startclip");
}

void s_finishButton(Tag *)
{
    unreachable("s_finishButton without .button");
}

void s_writeAS3(Movie *)
{
    unreachable("s_writeAS3 without ActionScript 3");
}
