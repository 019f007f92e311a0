#pragma once
// What the neutral Dir and Process code asks of each backend: giving up a native handle.
#include <cstdint>

namespace platform::backend {

void closeDir(std::intptr_t handle);        // a valid Dir handle
void releaseProcess(std::intptr_t handle);  // a Process handle, -1 for none; never waits
                                            // for the process nor ends it

}  // namespace platform::backend
