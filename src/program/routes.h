#pragma once
#include "service/http.h"

namespace program {

// Every API route of the program, behind the Host and token checks.
service::Handler routes();

}  // namespace program
