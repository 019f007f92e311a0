#pragma once
// The junk cleaner's door: what the program and the other subsystems use of it. The
// catalogue of targets, the engine's run mode and results, and the scan and clean runs.
// Its routes and jobs are behind the other door, cleaner/handlers.h.
#include "cleaner/engine.h"
#include "cleaner/runs.h"
#include "cleaner/targets.h"
