// Parts of .end and of the dictionaries that belong to commands not written
// yet. None of them can be reached: nothing can set a movie's ActionScript 3
// flag until that compiler exists. Whoever writes one defines it in their
// own file and deletes it here.
#include "base/mem.h"
#include "tessel/movie.h"
#include "tessel/placement.h"

[[noreturn]] static void unreachable(const char *what)
{
    jal_check_failed(what, __FILE__, __LINE__);
}

void s_writeAS3(Movie *)
{
    unreachable("s_writeAS3 without ActionScript 3");
}
