// The part of .end that belongs to ActionScript 3, which is not written yet.
// It cannot be reached: nothing can set a movie's ActionScript 3 flag until
// that compiler exists. Whoever writes it defines it in their own file and
// deletes it here and in tessel/later.h.
#include "tessel/later.h"

#include "base/mem.h"

[[noreturn]] static void unreachable(const char *what)
{
    jal_check_failed(what, __FILE__, __LINE__);
}

void s_writeAS3(Movie *)
{
    unreachable("s_writeAS3 without ActionScript 3");
}
