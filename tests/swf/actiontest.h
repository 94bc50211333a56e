#ifndef TESTS_SWF_ACTIONTEST_H
#define TESTS_SWF_ACTIONTEST_H

// Helpers for the action record tests.

#include "swftest.h"

#include "swf/actions.h"

namespace swftest
{

// The wire bytes of the whole list that r belongs to.
inline Bytes written(ActionRecord *r)
{
    return written_in(TAG_DOACTION, [r](Tag *t) { swf_ActionSet(t, r); });
}

} // namespace swftest

#endif
