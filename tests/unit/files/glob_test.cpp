// Path patterns of keep rules: "*" and "?" within an element, "**" across elements, and
// a pattern that names a folder covers all that lies in it.
#include "files/glob.h"

#include <gtest/gtest.h>

namespace files {
namespace {

TEST(PathGlob, CoversWhatMatchesAndWhatLiesBelow) {
  struct Case {
    const char* pattern;
    const char* path;
    bool covered;
  } cases[] = {
      // A plain path: itself and what lies below it, never a look-alike beside it.
      {"c:\\temp\\keep", "c:\\temp\\keep", true},
      {"c:\\temp\\keep", "c:\\temp\\keep\\a\\b.txt", true},
      {"c:\\temp\\keep\\", "c:\\temp\\keep\\b.txt", true},
      {"c:\\temp\\keep", "c:\\temp\\keeper", false},
      {"c:\\temp\\keep", "c:\\temp\\kee", false},
      {"c:\\temp\\keep", "c:\\temp", false},
      // Wildcards stay within one element.
      {"c:\\temp\\*.log", "c:\\temp\\a.log", true},
      {"c:\\temp\\*.log", "c:\\temp\\sub\\a.log", false},
      {"c:\\temp\\*", "c:\\temp\\sub\\a.log", true},  // the folder sub matches: all in it
      {"c:\\temp\\?.txt", "c:\\temp\\a.txt", true},
      {"c:\\temp\\?.txt", "c:\\temp\\ab.txt", false},
      {"c:\\*\\cache", "c:\\users\\cache\\x", true},
      {"c:\\*\\cache", "c:\\users\\me\\cache", false},
      // "**": any number of elements, none too.
      {"c:\\temp\\**\\*.log", "c:\\temp\\a.log", true},
      {"c:\\temp\\**\\*.log", "c:\\temp\\a\\b\\c.log", true},
      {"c:\\temp\\**\\*.log", "c:\\temp\\a\\b\\c.txt", false},
      {"c:\\temp\\**\\*.log", "c:\\temp\\x.log\\inner.bin", true},  // a folder it names
      {"c:\\**\\keep\\**\\*.dat", "c:\\a\\keep\\b\\c\\d.dat", true},
      {"c:\\**\\keep\\**\\*.dat", "c:\\a\\keeper\\d.dat", false},
      {"c:\\temp\\**", "c:\\temp\\anything\\at\\all", true},
      {"c:\\temp\\**", "c:\\other", false},
      {"d:\\**", "c:\\temp\\x", false},
      // A share's path.
      {"\\\\server\\share\\*\\x", "\\\\server\\share\\dir\\x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(PathGlob(c.pattern).covers(c.path), c.covered) << c.pattern << " " << c.path;
}

TEST(PathGlob, LetterCaseCountsUnlessBothSidesAreFolded) {
  EXPECT_FALSE(PathGlob("C:\\Temp\\*.LOG").covers("c:\\temp\\a.log"));
  EXPECT_TRUE(PathGlob("C:\\Temp\\*.LOG").covers("C:\\Temp\\a.LOG"));
}

}  // namespace
}  // namespace files
