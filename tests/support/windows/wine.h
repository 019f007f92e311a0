#pragma once
// For the few Windows tests that must know they run under Wine.

namespace testsupport {

bool underWine();

}  // namespace testsupport
