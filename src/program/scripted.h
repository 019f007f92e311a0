#pragma once
// Scripted runs from the command line (-list, -scan, -clean): the cleaner's own runs,
// printed, with no window, no server and nothing saved.
#include "program/flags.h"

namespace program {

bool scripted(const Flags& flags);

// Gives the exit status: 0; 1 when a target was denied or a file skipped; 2 for an id
// that names no target; 3 while another Vantle process cleans.
int runScripted(const Flags& flags);

}  // namespace program
