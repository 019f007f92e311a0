#pragma once
// Keep rules: what the user keeps from every scan and clean, saved as the "keep" list of
// state.json. A rule names a target's id (or "*" for every target) and either a path,
// {"target":ID,"path":GLOB}, or for a browser's cookies a site, {"target":ID,"site":NAME}.
// A rule can only ever keep more: one that cannot be read is ignored, and said why.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cleaner/cookies.h"
#include "cleaner/targets.h"
#include "files/glob.h"
#include "json/json.h"

namespace cleaner {

inline constexpr std::string_view everyTarget = "*";

struct KeepRule {
  std::string Target;  // a target's id, or "*"
  // A full path or a glob in Windows' syntax, cleaned: what it names is kept, and all
  // that lies in a folder it names. Empty for a site rule.
  std::string Path;
  std::string Site;  // as siteName gives it; empty for a path rule
};

void to_json(json::Json& j, const KeepRule& rule);  // {"target","path"} or {"target","site"}

struct KeepProblem {
  json::Json Rule;      // as it stands in state.json
  std::string Problem;  // why it is ignored, a sentence for the user
};

void to_json(json::Json& j, const KeepProblem& problem);

struct KeepRules {
  std::vector<KeepRule> Rules;  // in the order of the file
  std::vector<KeepProblem> Problems;
};

void to_json(json::Json& j, const KeepRules& rules);  // both lists, [] when empty

// The rule a saved or given value makes, or the sentence that says why it is none.
struct KeepCheck {
  std::optional<KeepRule> Rule;
  std::string Problem;
};
KeepCheck checkKeepRule(const json::Json& rule, const Catalogue& catalogue);

// The saved rules read against the catalogue: the rules, and those ignored with why.
KeepRules readKeepRules(const std::vector<json::Json>& saved, const Catalogue& catalogue);

// Whether two saved rules are one: the same target and the same path ignoring letter
// case, or the same site; values that are no rule only when equal.
bool sameKeepRule(const json::Json& a, const json::Json& b);

// "" when the path rule may be added to the target: it lies at or below one of the
// folders the target works in (for a target of file patterns, the patterns' folders).
// Otherwise the sentence that says why not.
std::string keepPathFits(const KeepRule& rule, const Target& target);

// The rules of one target, ready for matching its files by their full paths. Read only
// once made: any thread may ask at once.
class Keeper {
 public:
  Keeper() = default;
  Keeper(const KeepRules& rules, const Target& target);

  bool keepsPaths() const { return !paths_.empty(); }
  // The rule that keeps the full path (a file, or a folder and all it holds); nullptr
  // when none does.
  const KeepRule* keeping(std::string_view path) const;
  const SiteList& sites() const { return sites_; }
  // The target's path rules, then its site rules.
  std::vector<KeepRule> rules() const;

 private:
  std::vector<std::pair<files::PathGlob, KeepRule>> paths_;  // the glob of the rule's folded path
  std::vector<KeepRule> siteRules_;
  SiteList sites_;
};

}  // namespace cleaner
