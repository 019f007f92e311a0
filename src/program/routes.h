#pragma once
#include "service/http.h"

// Every API route of the program, behind the Host and token checks.
Handler routes();
