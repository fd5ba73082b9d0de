#pragma once

// The About box the programs create: the real one once the about library has
// it, an empty placeholder until then.

#if __has_include("about/about.h")
#include "about/about.h"
#else
#include "app/aboutplaceholder.h"
#endif
