#pragma once
// Scripted runs from the command line (-list, -scan, -clean, -analyse): the cleaner's
// and the disk analyser's own runs, printed, with no window, no server and nothing saved.
#include "program/flags.h"

namespace program {

bool scripted(const Flags& flags);

// Gives the exit status: 0; 1 when a target was denied, a file skipped or the folder to
// analyse cannot be opened; 2 for an id that names no target or a path that is not a full
// one; 3 while another Vantle process cleans.
int runScripted(const Flags& flags);

}  // namespace program
