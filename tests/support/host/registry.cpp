/*
 * Stands in for the registry with a .reg text file. seedRegistry groups the seeds by key, renders
 * their data through dataText and writes the whole file into the data folder; storedBinary reads
 * back through platform::regValues. A ScopedRegistry has to be alive before anything is seeded,
 * because its Backend is what points LOCALAPPDATA at a temporary folder.
 */
#include "support/registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "platform/env.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "support/fixture.h"

namespace testsupport {
namespace {

std::string hexList(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Room for a comma, two digits and the terminator; the bytes {1, 171} come out as "01,ab".
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", bytes[i]);
    out += buf;
  }
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

std::string dataText(const Seed& s) {
  if (s.type == "REG_SZ") return quoted(s.data);
  if (s.type == "REG_DWORD") {
    char buf[16];
    // The seed is decimal and the file hexadecimal, so "10" becomes dword:0000000a. Text that does
    // not start with a number makes stoul throw.
    std::snprintf(buf, sizeof buf, "dword:%08lx", std::stoul(s.data));
    return buf;
  }
  if (s.type == "REG_EXPAND_SZ") {
    auto bytes = platform::utf8::toUtf16le(s.data);
    // The stored string includes its UTF-16 terminator: "A" becomes hex(2):41,00,00,00.
    bytes.insert(bytes.end(), {0, 0});
    return "hex(2):" + hexList(bytes);
  }
  std::vector<std::uint8_t> bytes;
  // Two digits make one byte, so "01ff" becomes hex:01,ff; an odd digit at the end is dropped.
  for (std::size_t i = 0; i + 1 < s.data.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(s.data.substr(i, 2), nullptr, 16)));
  return "hex:" + hexList(bytes);
}

}  // namespace

struct ScopedRegistry::Backend {
  // Declared first because localAppData is initialised from it. Destruction runs the other way, so
  // the variable is restored before the folder object goes.
  TempDir dir;
  ScopedEnv localAppData{"LOCALAPPDATA", dir.path()};
};

ScopedRegistry::ScopedRegistry(std::vector<std::pair<platform::RegRoot, std::string>> keys)
    : keys_(std::move(keys)), backend_(std::make_unique<Backend>()) {}

ScopedRegistry::~ScopedRegistry() = default;

std::string ScopedRegistry::file() const { return platform::joinPath(backend_->dir.path(), "Vantle", "registry.reg"); }

bool seedRegistry(const std::vector<Seed>& seeds) {
  std::vector<std::string> order;
  std::map<std::string, std::string> lines;
  for (const Seed& s : seeds) {
    std::string key = platform::regKeyName(s.root, s.path);
    // The map sorts its keys, so order remembers them as first met: seeds for B, A, B give section
    // B with two lines, then section A.
    if (!lines.contains(key)) order.push_back(key);
    lines[key] += (s.name.empty() ? "@" : quoted(s.name)) + "=" + dataText(s) + "\n";
  }
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  for (const auto& key : order) text += "[" + key + "]\n" + lines[key] + "\n";
  return writeFile(platform::joinPath(platform::dataFolder(), "registry.reg"), text);
}

std::optional<std::vector<std::uint8_t>> storedBinary(platform::RegRoot root, const std::string& path,
                                                      const std::string& name) {
  for (auto& v : platform::regValues(root, path)) {
    // Names match without regard to case, and a value of another type counts as missing.
    if (platform::equalFold(v.name, name) && v.typ == platform::regBinaryType) return v.data;
  }
  return std::nullopt;
}

}  // namespace testsupport
