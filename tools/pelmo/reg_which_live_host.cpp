/*
 * Builds without a live registry report none and find nothing.
 */
#include "tools/pelmo/reg_which_live.h"

bool HasLiveRegistry() { return false; }

platform::ComServerLookup FindLiveInprocServer(const WideString&, unsigned) { return {}; }
