// Keep rules: what a saved rule means, why one that cannot be read is ignored, which
// rules apply to which target, and where a rule may be added.
#include <gtest/gtest.h>

#include "cleaner/keep.h"
#include "unit/cleaner/profile.h"

using namespace cleaner::test;
using json::Json;

namespace cleaner {
namespace {

// A machine with the temp folders, the thumbnail cache and Chrome.
class Keep : public testing::Test {
 protected:
  // The files have to exist before build(), because the tests look up the thumbnail and Chrome
  // items in the catalogue it leaves in the profile.
  void SetUp() override {
    ASSERT_TRUE(testsupport::writeFile(p.local("Google\\Chrome\\User Data\\Default\\Preferences"), "{}"));
    ASSERT_TRUE(testsupport::makeDir(p.local("Microsoft\\Windows\\Explorer")));
    p.build();
  }
  // Rules are read against the catalogue, which is how an unknown id or an item that takes no
  // rules can be told from a good one.
  KeepRules read(const std::vector<Json>& saved) const { return readKeepRules(saved, p.catalogue); }

  Profile p;
};

TEST_F(Keep, ARuleIsReadOrIgnoredSayingWhy) {
  // A null kept means the rule must be refused, and problem is then a part of the expected
  // message. In these raw strings the doubled backslash is JSON's own escape, so the path read is
  // C:\Temp\keep. Reading also tidies a rule: "C:/Temp//keep/ " loses its forward slashes, the
  // doubled separator, the last separator and the space, and " .Example.COM " becomes example.com.
  // Fields it does not know, such as note, are dropped.
  struct Case {
    const char* rule;
    const char* kept;  // the rule as read, or nothing
    const char* problem;
  } cases[] = {
      {R"({"target":"user-temp","path":"C:\\Temp\\keep"})", R"({"target":"user-temp","path":"C:\\Temp\\keep"})", ""},
      {R"({"target":"*","path":"C:/Temp//keep/ "})", R"({"target":"*","path":"C:\\Temp\\keep"})", ""},
      {R"({"target":"*","path":"C:\\**\\*.keep","note":"mine"})", R"({"target":"*","path":"C:\\**\\*.keep"})", ""},
      {R"({"target":"chrome-cookies","site":" .Example.COM "})", R"({"target":"chrome-cookies","site":"example.com"})",
       ""},
      {R"({"target":"user-temp","path":"Temp\\keep"})", nullptr, "not a full one"},
      {R"({"target":"user-temp","path":"C:\\Temp\\..\\Windows"})", nullptr, "not a full one"},
      {R"({"target":"user-temp","path":"C:\\Temp\\a|b"})", nullptr, "character"},
      {R"({"target":"user-temp","path":"C:\\Temp\\a:b"})", nullptr, "character"},
      {R"({"target":"user-temp","path":""})", nullptr, "not a full one"},
      {R"({"target":"nope","path":"C:\\Temp\\keep"})", nullptr, "No cleanup item has the id \"nope\""},
      {R"({"target":"recycle","path":"C:\\Temp\\keep"})", nullptr, "Recycle Bin is emptied whole"},
      {R"({"path":"C:\\Temp\\keep"})", nullptr, "Pick a cleanup item"},
      {R"({"target":5,"path":"C:\\Temp\\keep"})", nullptr, "Pick a cleanup item"},
      {R"({"target":"user-temp"})", nullptr, "path or a site"},
      {R"({"target":"user-temp","path":5})", nullptr, "path or a site"},
      {R"({"target":"chrome-cookies","path":"C:\\x","site":"a.com"})", nullptr, "path or a site"},
      {R"({"target":"user-temp","site":"a.com"})", nullptr, "Only a browser's cookies"},
      {R"({"target":"*","site":"a.com"})", nullptr, "Only a browser's cookies"},
      {R"({"target":"chrome-cookies","site":"a b"})", nullptr, "not a site name"},
      {R"("C:\\Temp")", nullptr, "A rule is an object"},
      {R"([{"target":"user-temp","path":"C:\\Temp"}])", nullptr, "A rule is an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    const Json rule = Json::parse(c.rule);
    const KeepRules rules = read({rule});
    if (c.kept) {
      // ASSERT rather than EXPECT, since the lines below index the first element.
      ASSERT_EQ(rules.Rules.size(), 1u);
      EXPECT_TRUE(rules.Problems.empty());
      // Compared as JSON, so the test covers the form in which a rule is written out as well as
      // the one it is read into.
      EXPECT_EQ(Json(rules.Rules[0]), Json::parse(c.kept));
    } else {
      EXPECT_TRUE(rules.Rules.empty());
      // A refused rule gives exactly one problem, even where more than one thing could be said
      // against it.
      ASSERT_EQ(rules.Problems.size(), 1u);
      EXPECT_EQ(rules.Problems[0].Rule, rule);  // as it stands, to be found and removed
      EXPECT_NE(rules.Problems[0].Problem.find(c.problem), std::string::npos) << rules.Problems[0].Problem;
    }
  }
}

TEST_F(Keep, AnIgnoredRuleLeavesTheOthersInForce) {
  const KeepRules rules = read({Json::parse(R"({"target":"user-temp","path":"C:\\a"})"), Json(5),
                                Json::parse(R"({"target":"user-temp","path":"C:\\b"})")});
  // The good rules close up around the bad one: C:\b was third in the input and is second here.
  ASSERT_EQ(rules.Rules.size(), 2u);
  EXPECT_EQ(rules.Rules[1].Path, "C:\\b");
  EXPECT_EQ(Json(rules),
            Json::parse(R"({"rules":[{"target":"user-temp","path":"C:\\a"},{"target":"user-temp","path":"C:\\b"}],)"
                        R"("problems":[{"rule":5,"problem":"A rule is an object such as )"
                        R"({\"target\":\"user-temp\",\"path\":\"C:\\\\Temp\\\\x\"}."}]})"));
  // With nothing saved, both lists are still written, as empty arrays rather than left out.
  EXPECT_EQ(Json(read({})), Json::parse(R"({"rules":[],"problems":[]})"));
}

TEST_F(Keep, EachTargetFollowsItsOwnRulesAndThoseForEveryTarget) {
  const std::string temp = p.temp();
  // Rules for three different items and one for every item are read together; each Keeper below
  // then picks out its own share.
  const KeepRules rules = read({
      Json({{"target", "user-temp"}, {"path", temp + "\\Build"}}),
      Json({{"target", "*"}, {"path", temp + "\\**\\*.KEEP"}}),
      Json({{"target", "thumbs"}, {"path", temp + "\\other"}}),
      Json({{"target", "chrome-cookies"}, {"site", "example.com"}}),
      Json({{"target", "chrome-cookies"}, {"site", "b.org"}}),
  });
  const Keeper tempKeeper(rules, *p.find("user-temp"));
  // The expected by is only the end of the rule's path, joined to the temp folder when compared.
  // The rule for \Build covers the folder and what lies below it at any depth, but compares whole
  // names, so \builder is not kept. The \other path has a rule too, but one that belongs to
  // thumbs.
  struct Case {
    std::string path;
    const char* by;  // the rule's path that keeps it, or nothing
  } cases[] = {
      {temp + "\\build", "\\Build"},  // letter case does not matter
      {temp + "\\BUILD\\deep\\x.o", "\\Build"},
      {temp + "\\builder\\x.o", nullptr},
      {temp + "\\a\\b\\notes.keep", "\\**\\*.KEEP"},
      {temp + "\\other\\x", nullptr},  // another target's rule
  };
  for (const auto& c : cases) {
    // The answer is the rule itself, or null when nothing keeps the path, so a caller can tell the
    // user which rule it was.
    const KeepRule* rule = tempKeeper.keeping(c.path);
    if (!c.by) {
      EXPECT_EQ(rule, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(rule, nullptr) << c.path;
    // The rule comes back in its own spelling: \BUILD\deep\x.o is kept by \Build.
    EXPECT_EQ(rule->Path, temp + c.by) << c.path;
  }
  // Site rules name the cookies item, so the temp item gets none of them.
  EXPECT_TRUE(tempKeeper.sites().empty());
  // Sites come back in sorted order, although example.com was saved first.
  EXPECT_EQ(Keeper(rules, *p.find("chrome-cookies")).sites(), (SiteList{"b.org", "example.com"}));
  EXPECT_EQ(Keeper(rules, *p.find("chrome-cookies")).rules().size(), 3u);  // "*" and its two sites
  // The rule for every item reaches cookies but not the Recycle Bin, which is emptied whole and so
  // can keep no single path.
  EXPECT_FALSE(Keeper(rules, *p.find("recycle")).keepsPaths());
}

TEST_F(Keep, SameRulesAreTheSameWhateverTheirSpelling) {
  // The item is part of a rule's identity, so a rule for user-temp and one for "*" differ even
  // with the same path. So is the kind: a site a.com is not a path a.com. Values that do not read
  // as rules are compared as they stand, which lets a bad rule be matched too.
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {R"({"target":"user-temp","path":"C:\\Temp\\X"})", R"({"target":"user-temp","path":"c:/temp/x/"})", true},
      {R"({"target":"user-temp","path":"C:\\Temp\\X"})", R"({"target":"*","path":"C:\\Temp\\X"})", false},
      {R"({"target":"user-temp","path":"C:\\Temp\\X"})", R"({"target":"user-temp","path":"C:\\Temp\\Y"})", false},
      {R"({"target":"chrome-cookies","site":"Example.com"})", R"({"target":"chrome-cookies","site":".example.com"})",
       true},
      {R"({"target":"chrome-cookies","site":"a.com"})", R"({"target":"chrome-cookies","path":"a.com"})", false},
      {R"({"target":"x","path":5})", R"({"target":"x","path":5})", true},  // no rule: the same value
      {R"({"target":"x","path":5})", R"({"target":"x","path":6})", false},
      {"5", R"({"target":"x","path":"5"})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sameKeepRule(Json::parse(c.a), Json::parse(c.b)), c.same) << c.a << " " << c.b;
}

TEST_F(Keep, ARuleIsAddedOnlyWithinTheTargetsFolders) {
  const std::string explorer = p.local("Microsoft\\Windows\\Explorer");
  // Folders are compared by whole names: the temp folder's name with -other added starts with the
  // same text but is a different folder. The temp folder itself fits, as does a pattern below it.
  struct Case {
    const char* target;
    std::string path;
    bool fits;
  } cases[] = {
      {"user-temp", p.temp("a\\b.txt"), true},
      {"user-temp", p.temp(), true},
      {"user-temp", p.temp("**\\*.log"), true},
      {"user-temp", p.temp() + "-other\\x", false},
      {"user-temp", p.local("x"), false},
      {"thumbs", explorer + "\\thumbcache_32.db", true},  // the folder of its patterns
      {"thumbs", p.local("Microsoft\\Windows\\x.db"), false},
      {"*", "C:\\anywhere\\x", true},
  };
  for (const auto& c : cases) {
    // "*" is not an id in the catalogue, so a real item stands in for it. Its path lies outside
    // that item's folders and still fits, because a rule for every item is not tied to any folder.
    const Target* target = c.target == std::string("*") ? p.find("user-temp") : p.find(c.target);
    // An empty answer means the path fits; otherwise the text gives the reason.
    const std::string why = keepPathFits({c.target, c.path, ""}, *target);
    EXPECT_EQ(why.empty(), c.fits) << c.target << " " << c.path << ": " << why;
  }
}

}  // namespace
}  // namespace cleaner
