/*
 * Gives each derived test its own startup state, held in members that are built before SetUp and
 * destroyed after the test. Members are built in the order they are declared, so tmp must stay
 * above the variables and folder paths made from it. Code under test finds the folders through
 * APPDATA and ProgramData.
 */
#pragma once
// A profile of the five startup locations: the eight keys of a registry of the test's
// own, and the two Startup folders inside a temporary folder.
#include <gtest/gtest.h>

#include "platform/path.h"
#include "support/fixture.h"
#include "support/registry.h"

namespace startuptest {

using platform::RegRoot;
constexpr auto hkcu = RegRoot::currentUser;
constexpr auto hklm = RegRoot::localMachine;

inline const std::string runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline const std::string run32Key = "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
// Must stay above the three names below, which are joined from it during initialization.
inline const std::string approvedKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved";
inline const std::string approvedRun = approvedKey + "\\Run";
inline const std::string approvedRun32 = approvedKey + "\\Run32";
inline const std::string approvedFolder = approvedKey + "\\StartupFolder";

class StartupProfile : public ::testing::Test {
 protected:
  // The skip leaves only this function, so an override that goes on to seed data must check
  // IsSkipped() after calling it.
  void SetUp() override {
    if (!reg.usable()) GTEST_SKIP() << "changes the real registry: only under Wine";
    ASSERT_TRUE(testsupport::makeDir(userFolder));
    ASSERT_TRUE(testsupport::makeDir(allFolder));
  }

  // Five entries reach all eight keys, because each StartupApproved entry is the parent of the
  // keys that hold the approval values.
  testsupport::ScopedRegistry reg{{{hkcu, runKey}, {hklm, runKey}, {hklm, run32Key}, {hkcu, approvedKey},
                                   {hklm, approvedKey}}};
  testsupport::TempDir tmp;
  testsupport::ScopedEnv appData{"APPDATA", tmp.sub("Roaming")};
  testsupport::ScopedEnv programData{"ProgramData", tmp.sub("ProgramData")};
  const std::string userFolder = tmp.sub("Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
  const std::string allFolder = tmp.sub("ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp");
};

}  // namespace startuptest
