#pragma once
// The junk cleaner's door: what the program uses of it. The catalogue of targets, the
// engine's run mode and results, the scan and clean runs and their handlers.
#include "cleaner/engine.h"
#include "cleaner/runs.h"
#include "cleaner/targets.h"
