/*
 * Checks, compares and applies the rules that keep files and cookie sites from being deleted. The
 * JSON of a rule passes through checkKeepRule, directly or from readKeepRules for the whole saved
 * list, and comes out as a KeepRule or as a problem text. A Keeper then picks the rules that
 * concern one target and tests file paths against them. Paths are folded to lower case for
 * comparing, while the KeepRule holds the letter case it was given.
 */
#include "cleaner/keep.h"

#include <algorithm>
#include <tuple>

#include "cleaner/browsers.h"
#include "platform/path.h"
#include "platform/text.h"

namespace cleaner {

namespace {

constexpr const char* notFull = "The path is not a full one, such as C:\\Temp\\x.";
constexpr const char* badCharacter = "The path holds a character that no Windows path may hold (<, >, \", |).";
constexpr const char* pathOrSite = "Give a path or a site to keep.";

bool dotElement(std::string_view path) {
  // Using <= gives an empty path or a trailing separator one last, empty element. Whole elements
  // are compared, so "C:\Temp\..\x" is caught and a name such as "a..b" is not.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = start;
    while (end < path.size() && !platform::isSeparator(path[end])) ++end;
    std::string_view element = path.substr(start, end - start);
    if (element == "." || element == "..") return true;
    start = end + 1;
  }
  return false;
}

// "" for a path a rule may hold; else why not.
std::string pathProblem(std::string_view path) {
  if (!platform::isAbsPath(path) || dotElement(path)) return notFull;
  // A colon is accepted inside the volume name alone: in "C:\a:b" the volume is "C:", so the colon
  // at index 1 passes and the one at index 4 is refused.
  const std::size_t volume = platform::volumeName(path).size();
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Without the cast, a UTF-8 byte of 0x80 or more could be negative and pass for a control
    // character. The wildcards * and ? are let through, since a Keeper reads the path as a glob.
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || (c == ':' && i >= volume)) return badCharacter;
  }
  return {};
}

const json::Json* stringMember(const json::Json& rule, std::string_view key) {
  const json::Json* value = json::member(rule, key);
  return value && value->is_string() ? value : nullptr;
}

// What tells one rule from another: the target, the kind, and the folded path or the site.
std::optional<std::tuple<std::string, bool, std::string>> identity(const json::Json& rule) {
  if (!rule.is_object()) return std::nullopt;
  const json::Json* target = stringMember(rule, "target");
  const json::Json* path = stringMember(rule, "path");
  const json::Json* site = stringMember(rule, "site");
  // The two null tests are equal when both members are there or both are missing, so exactly one
  // of path and site gets past.
  if (!target || (path == nullptr) == (site == nullptr)) return std::nullopt;
  if (path)
    return std::tuple{target->get<std::string>(), true,
                      platform::lowerCase(platform::cleanPath(platform::trimSpace(path->get<std::string>())))};
  auto name = siteName(site->get<std::string>());
  // A site that siteName refuses is compared as written, so such a rule can still be found and
  // removed.
  return std::tuple{target->get<std::string>(), false, name ? *name : site->get<std::string>()};
}

// The folders a target works in, as globs: its folders, or its patterns' folders.
files::PathList targetFolders(const Target& target) {
  files::PathList out;
  if (!target.Paths) return out;
  // A "files" target gives patterns, so the last element is cut off: "C:\Logs\*.log" becomes
  // "C:\Logs".
  for (const std::string& path : target.Paths())
    out.push_back(target.Kind == TargetKind::files ? platform::dirName(path) : path);
  return out;
}

}  // namespace

void to_json(json::Json& j, const KeepRule& rule) {
  j = {{"target", rule.Target}};
  if (rule.Site.empty())
    j["path"] = rule.Path;
  else
    j["site"] = rule.Site;
}

void to_json(json::Json& j, const KeepProblem& problem) { j = {{"rule", problem.Rule}, {"problem", problem.Problem}}; }

void to_json(json::Json& j, const KeepRules& rules) {
  j = {{"rules", json::Json::array()}, {"problems", json::Json::array()}};
  for (const KeepRule& rule : rules.Rules) j["rules"].push_back(rule);
  for (const KeepProblem& problem : rules.Problems) j["problems"].push_back(problem);
}

KeepCheck checkKeepRule(const json::Json& rule, const Catalogue& catalogue) {
  if (!rule.is_object()) return {std::nullopt, "A rule is an object such as {\"target\":\"user-temp\",\"path\":\"C:\\\\Temp\\\\x\"}."};
  const json::Json* target = stringMember(rule, "target");
  if (!target || target->get<std::string>().empty()) return {std::nullopt, "Pick a cleanup item."};
  KeepRule out{target->get<std::string>(), "", ""};
  const Target* found = catalogue.find(out.Target);
  // everyTarget need not be in the catalogue, so `found` may be null from here on.
  if (out.Target != everyTarget && !found)
    return {std::nullopt, "No cleanup item has the id \"" + out.Target + "\" on this PC."};
  if (found && found->Kind == TargetKind::recycle)
    return {std::nullopt, "The Recycle Bin is emptied whole; nothing in it can be kept."};
  const json::Json* path = stringMember(rule, "path");
  const json::Json* site = stringMember(rule, "site");
  if ((path == nullptr) == (site == nullptr)) return {std::nullopt, pathOrSite};
  if (path) {
    const std::string raw = path->get<std::string>();
    const std::string text(platform::trimSpace(raw));
    if (std::string why = pathProblem(text); !why.empty()) return {std::nullopt, why};
    out.Path = platform::cleanPath(text);
    return {out, ""};
  }
  if (!cookieBrowser(out.Target)) return {std::nullopt, "Only a browser's cookies can keep sites."};
  auto name = siteName(site->get<std::string>());
  if (!name) return {std::nullopt, "That is not a site name, such as example.com."};
  out.Site = *name;
  return {out, ""};
}

KeepRules readKeepRules(const std::vector<json::Json>& saved, const Catalogue& catalogue) {
  KeepRules out;
  // One unreadable rule does not stop the others; it is stored with its original JSON, which lets
  // the user see it and ask for its removal.
  for (const json::Json& rule : saved) {
    KeepCheck check = checkKeepRule(rule, catalogue);
    if (check.Rule)
      out.Rules.push_back(std::move(*check.Rule));
    else
      out.Problems.push_back({rule, std::move(check.Problem)});
  }
  return out;
}

bool sameKeepRule(const json::Json& a, const json::Json& b) {
  // Rules whose paths differ only in letter case are the same. Two rules without an identity are
  // compared as plain JSON, and one with an identity never equals one without.
  auto x = identity(a), y = identity(b);
  if (x && y) return *x == *y;
  return !x && !y && a == b;
}

std::string keepPathFits(const KeepRule& rule, const Target& target) {
  if (rule.Target == everyTarget) return {};
  const std::string path = platform::lowerCase(rule.Path);
  // A target's folders may hold wildcards, so each is read as a glob; one that covers the rule's
  // path is enough.
  for (const std::string& folder : targetFolders(target))
    if (files::PathGlob(platform::lowerCase(folder)).covers(path)) return {};
  return "That path is not in a folder of this item.";
}

Keeper::Keeper(const KeepRules& rules, const Target& target) {
  if (target.Kind == TargetKind::recycle) return;
  std::vector<SiteKeep> sites;
  for (const KeepRule& rule : rules.Rules) {
    if (rule.Target != target.ID && rule.Target != everyTarget) continue;
    if (!rule.Path.empty()) {
      // The glob gets the folded path, and the rule beside it stays as given for keeping() and
      // rules() to return.
      paths_.emplace_back(files::PathGlob(platform::lowerCase(rule.Path)), rule);
    } else if (rule.Target == target.ID) {
      // Site rules count only when they name this very target; one under everyTarget is passed
      // over.
      siteRules_.push_back(rule);
      sites.push_back({rule.Target, rule.Site});
    }
  }
  sites_ = keptSites(sites, target.ID);
}

const KeepRule* Keeper::keeping(std::string_view path) const {
  // Without path rules the folding of each tested path is saved.
  if (paths_.empty()) return nullptr;
  const std::string folded = platform::lowerCase(path);
  for (const auto& [glob, rule] : paths_)
    if (glob.covers(folded)) return &rule;
  return nullptr;
}

std::vector<KeepRule> Keeper::rules() const {
  // Path rules come first and site rules after them, whatever their saved order.
  std::vector<KeepRule> out;
  for (const auto& [glob, rule] : paths_) out.push_back(rule);
  out.insert(out.end(), siteRules_.begin(), siteRules_.end());
  return out;
}

}  // namespace cleaner
