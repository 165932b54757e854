#pragma once
// Page transitions: the WM_PAGE_MANAGER operations run for action codes 11 to
// 32 are declared with the class (page_manager.h). Each runs its own loop of
// snapshots blended or moved by the millisecond clock, presenting every step,
// until transition_duration has passed; a duration below 1 (a half below 1 for
// codes 14 and 15) shows the end state at once.
#include "core/types.h"
#include "wm/page_manager.h"

// Called after every presented transition frame with the transition's step
// (0 to 255 for fades, elapsed ms for grey fades and slides); null normally.
// Lets a caller watch the frames of a transition.
extern void (*transition_frame_hook)(INT_U32 step);
