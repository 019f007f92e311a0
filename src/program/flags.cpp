/*
 * Turns the command line into a Flags value, or into a text and exit status that end the program.
 * One table holds the flags' names, help and destinations, and both the parser and the usage text
 * read it. Arguments are taken left to right, and the first problem or request for help or the
 * version returns at once. Only a command line read to its end, or to "--", goes on to the check
 * of which flags go together.
 */
#include "program/flags.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "version.h"

namespace program {

namespace {

// One row of the table. At most one member pointer is set, and it decides how the value is parsed;
// -version sets none, so it has to be answered before the parser looks at them.
struct FlagDef {
  std::string_view name;
  std::string_view type;  // "" for a boolean flag, which needs no value
  std::string_view help;
  bool Flags::*boolField = nullptr;
  int Flags::*intField = nullptr;
  std::optional<std::string> Flags::*textField = nullptr;
  std::optional<std::int64_t> Flags::*sizeField = nullptr;
};

// Sorted by name: the usage text lists them in this order.
const FlagDef flagDefs[] = {
    {"analyse", "path", "analyse this drive or folder and exit", nullptr, nullptr, &Flags::analyse},
    {"clean", "ids", "clean these targets (comma-separated ids, or all) and exit", nullptr, nullptr, &Flags::clean},
    {"dev", "", "serve the UI only, for development", &Flags::dev},
    {"duplicates", "path", "list the duplicate files below this drive or folder and exit", nullptr, nullptr,
     &Flags::duplicates},
    {"json", "", "print -list, -scan, -clean, -analyse or -duplicates as JSON", &Flags::json},
    {"list", "", "list the cleanup targets and exit", &Flags::list},
    {"min", "bytes", "with -duplicates: compare only files of this many bytes or more (default 1048576)", nullptr, nullptr, nullptr,
     &Flags::min},
    {"port", "int", "port to listen on (0 = random)", nullptr, &Flags::port},
    {"scan", "ids", "scan these targets (comma-separated ids, or all) and exit", nullptr, nullptr, &Flags::scan},
    {"top", "n", "with -analyse: print only the n largest folders and files", nullptr, nullptr, nullptr, &Flags::top},
    {"version", "", "print the version and exit"},
};

constexpr std::string_view helpHint = " (vantle -h for help)";

// -h and -help are not in the table, so they give null like an unknown name, and parseFlags tells
// them apart.
const FlagDef* findFlag(std::string_view name) {
  for (const FlagDef& def : flagDefs) {
    if (def.name == name) return &def;
  }
  return nullptr;
}

// Only these exact spellings count: "yes", "tRUE" and the empty value of "-dev=" all give nullopt.
std::optional<bool> parseBool(std::string_view s) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (s == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (s == f) return false;
  }
  return std::nullopt;
}

// A number: decimal digits, where a leading zero is just a zero, from `least` to `most`.
// On failure, the reason: "parse error" or "value out of range".
struct NumberParse {
  std::int64_t value = 0;
  std::string_view error;
};

NumberParse parseNumber(std::string_view s, std::int64_t least, std::int64_t most) {
  const NumberParse syntax{0, "parse error"};
  const NumberParse range{0, "value out of range"};
  bool negative = false;
  // The sign comes off first, so a lone "-" ends up empty and is a parse error, while "-0" passes
  // as 0 where `least` is 0.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return syntax;
  std::int64_t n = 0;
  bool over = false;
  for (char c : s) {
    if (c < '0' || c > '9') return syntax;
    // Tested before multiplying, so n cannot overflow even with INT64_MAX as the limit. With 65535
    // as `most`, "65536" arrives with n = 6553 and digit 6, and (65535 - 6) / 10 is 6552, so it is
    // out of range; for "65535" the bound is 6553 and it passes. The loop still runs on, because a
    // later non-digit makes it a parse error instead.
    if (n > (most - (c - '0')) / 10) over = true;  // stops growing once out of range
    if (!over) n = n * 10 + (c - '0');
  }
  if (over || (negative && n != 0) || n < least) return range;
  return {n, {}};
}

// The value as a double-quoted string literal, control characters escaped.
std::string quote(std::string_view s) {
  std::string out = "\"";
  // Unsigned, so that the bytes of UTF-8 characters, 0x80 and up, pass through unchanged; as
  // negative values they would be taken for control characters.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// One line: what was wrong, and where the help is.
FlagParse failure(const std::string& message) {
  FlagParse result;
  result.exit = true;
  result.status = 2;
  result.text = message + std::string(helpHint) + "\n";
  return result;
}

// Leaves the status at 0, which marks the text as meant for standard output.
FlagParse answer(std::string text) {
  FlagParse result;
  result.exit = true;
  result.text = std::move(text);
  return result;
}

std::string usageText() {
  std::string text = "Usage: vantle [flags]\n";
  for (const FlagDef& def : flagDefs) {
    (text += "  -") += def.name;
    if (!def.type.empty()) (text += " ") += def.type;
    ((text += "\n    \t") += def.help) += "\n";
  }
  return text + "  -h, -help, /?\n    \tprint this help and exit\n";
}

// Flags that each make sense alone but not together.
FlagParse checkCombination(FlagParse parsed) {
  const Flags& f = parsed.flags;
  // A text flag counts as given even with an empty value, as in "-scan=", whereas "-list=false"
  // counts as absent.
  int runs = int{f.list} + int{f.scan.has_value()} + int{f.clean.has_value()} + int{f.analyse.has_value()} +
             int{f.duplicates.has_value()};
  if (runs > 1) return failure("only one of -list, -scan, -clean, -analyse and -duplicates may be given");
  if (runs == 1 && f.dev) return failure("-dev does not go with -list, -scan, -clean, -analyse or -duplicates");
  if (runs == 0 && f.json) return failure("-json goes with -list, -scan, -clean, -analyse or -duplicates");
  if (f.min && !f.duplicates) return failure("-min goes with -duplicates");
  if (f.top && !f.analyse) return failure("-top goes with -analyse");
  return parsed;
}

}  // namespace

std::string helpText() {
  return usageText() +
         "\n"
         "Without a flag, Vantle opens its window.\n"
         "\n"
         "Exit statuses: 0 all went well; 1 a target was refused or a file could not be\n"
         "deleted, or the folder could not be read; 2 a bad command line, an unknown target id\n"
         "or a path that is not a full one; 3 another Vantle is cleaning.\n"
         "\n"
         "Target ids: vantle -list shows them; all is every available target chosen by default\n"
         "that you can clean without administrator rights (with them, every one).\n"
         "\n"
         "Examples:\n"
         "  vantle -scan all\n"
         "  vantle -clean user-temp,recycle -json > clean.json\n";
}

FlagParse parseFlags(const std::vector<std::string>& args) {
  FlagParse result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg == "/?") return answer(helpText());
    if (arg.size() < 2 || arg[0] != '-') return failure("unexpected argument " + quote(arg));
    std::size_t dashes = arg[1] == '-' ? 2 : 1;
    std::string name = arg.substr(dashes);
    // With at most two dashes removed, "---x" leaves "-x" and "-=1" leaves "=1"; both are refused
    // here.
    if (name.empty() || name[0] == '-' || name[0] == '=') return failure("bad flag syntax: " + arg);

    std::optional<std::string> value;
    // Splits at the first '=' only: "-scan=a=b" gives the name scan and the value a=b.
    if (std::size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const FlagDef* def = findFlag(name);
    if (def == nullptr) {
      if (name == "h" || name == "help") return answer(helpText());
      return failure("flag provided but not defined: -" + name);
    }

    if (name == "version") {
      if (value) return failure("-version takes no value");
      return answer("vantle " + std::string(build::version) + "\n");
    }
    if (def->boolField != nullptr) {
      // A boolean does not take the next argument: "-dev false" sets dev and then fails on the
      // stray "false". Turning it off needs "-dev=false".
      std::optional<bool> b = value ? parseBool(*value) : std::optional<bool>(true);
      // b is empty only when a value was given, so there is a *value to quote.
      if (!b) return failure("invalid boolean value " + quote(*value) + " for -" + name + ": parse error");
      result.flags.*def->boolField = *b;
      continue;
    }
    // The next argument is taken whatever it looks like: "-port -dev" reads "-dev" as the port and
    // fails to parse.
    if (!value && i + 1 < args.size()) value = args[++i];
    if (!value) return failure("flag needs an argument: -" + name);
    if (def->textField != nullptr) {
      result.flags.*def->textField = *value;
      continue;
    }
    // The limit of 65535 also keeps the cast to int below lossless.
    NumberParse n = def->sizeField ? parseNumber(*value, 1, INT64_MAX) : parseNumber(*value, 0, 65535);
    if (!n.error.empty()) {
      return failure("invalid value " + quote(*value) + " for flag -" + name + ": " + std::string(n.error));
    }
    if (def->sizeField) result.flags.*def->sizeField = n.value;
    else result.flags.*def->intField = static_cast<int>(n.value);
  }
  return checkCombination(result);
}

}  // namespace program
