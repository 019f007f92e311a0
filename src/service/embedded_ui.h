#pragma once
// The interface's files, carried inside the executable (generated at build time).
#include <span>
#include <string_view>

namespace service {

struct EmbeddedFile {
  std::string_view name;  // "index.html", "js/main.js", ...
  std::string_view data;
};

std::span<const EmbeddedFile> embeddedUi();

}  // namespace service
