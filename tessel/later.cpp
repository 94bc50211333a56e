// Parts of .end and of the dictionaries that belong to commands not written
// yet. None of them can be reached: nothing can create a button or set a
// movie's ActionScript 3 flag until those commands exist. Whoever writes one
// defines it in their own file and deletes it here.
#include "base/mem.h"
#include "tessel/movie.h"
#include "tessel/placement.h"

[[noreturn]] static void unreachable(const char *what)
{
    jal_check_failed(what, __FILE__, __LINE__);
}

// .show is parsed with the placement commands.
void s_buttonput(const char *, const char *, Parameters)
{
    unreachable("s_buttonput without .button");
}

void s_finishButton(Tag *)
{
    unreachable("s_finishButton without .button");
}

void s_writeAS3(Movie *)
{
    unreachable("s_writeAS3 without ActionScript 3");
}
