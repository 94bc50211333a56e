#ifndef TESSEL_HANDLERS_H
#define TESSEL_HANDLERS_H

// The command handlers, each declared with the commands of its file. Each
// takes the map that parseArguments made from the command's row; the result
// is ignored.

#include "tessel/actions.h"
#include "tessel/buttons.h"
#include "tessel/easing.h"
#include "tessel/filterdefs.h"
#include "tessel/fonts.h"
#include "tessel/media.h"
#include "tessel/movie.h"
#include "tessel/placement.h"
#include "tessel/shapes.h"
#include "tessel/timeline.h"
#include "tessel/values.h"

#endif
