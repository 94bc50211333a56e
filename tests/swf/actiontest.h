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
    Tag *t = make_tag(TAG_DOACTION);
    swf_ActionSet(t, r);
    Bytes out = tag_bytes(t);
    free_tag(t);
    return out;
}

} // namespace swftest

#endif
