/*
 * Pins the command line's grammar and its exact wording. Each test hands a list of arguments to
 * parseFlags and reads back one FlagParse: either exit is false and the flags are filled in, or
 * exit is true and text and status say what to print and return. The tables of accepted and
 * refused lines belong together, since the limits of a value show only when both are read. A
 * change to a message or a new rule between flags has to be made here too.
 */
#include "program/flags.h"

#include "version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace program {
namespace {

// The help names every flag with its help text, the exit statuses, where the target ids
// are, and two examples.
TEST(Flags, HelpText) {
  // Only these parts are looked for, so other text may change freely, but the line breaks and tabs
  // inside them are compared exactly.
  const std::string help = helpText();
  for (const char* part :
       {"  -analyse path\n    \tanalyse this drive or folder and exit\n", "  -dev\n    \tserve the UI only, for development\n",
        "  -port int\n    \tport to listen on (0 = random)\n", "  -top n\n", "  -version\n", "  -h, -help, /?\n",
        "Exit statuses: 0 all went well; 1", "2 a bad command line", "3 another Vantle is cleaning.",
        "vantle -list shows them", "  vantle -scan all\n", "  vantle -clean user-temp,recycle -json > clean.json\n"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
}

// One accepted line with the values expected for -dev and -port. The test compares no other flag.
struct Accepted {
  std::vector<std::string> args;
  bool dev;
  int port;
};

// A boolean takes a value only after "=", while -port also takes the next argument. A repeated
// flag overrides the earlier one, so -dev followed by -dev=false ends as false. The port's range
// is applied to the number and not to its spelling: -0 is 0 and 0065535 is 65535, both within 0 to
// 65535.
TEST(Flags, AcceptedCommandLines) {
  const Accepted cases[] = {
      {{}, false, 0},
      {{"-dev"}, true, 0},
      {{"--dev"}, true, 0},
      {{"-dev=true"}, true, 0},
      {{"-dev=1"}, true, 0},
      {{"-dev=t"}, true, 0},
      {{"-dev=T"}, true, 0},
      {{"-dev=TRUE"}, true, 0},
      {{"-dev=True"}, true, 0},
      {{"-dev", "-dev=false"}, false, 0},
      {{"-dev=0"}, false, 0},
      {{"-dev=f"}, false, 0},
      {{"-dev=FALSE"}, false, 0},
      {{"-dev=False"}, false, 0},
      {{"-port", "8080"}, false, 8080},
      {{"-port=8080"}, false, 8080},
      {{"--port", "8080", "-dev"}, true, 8080},
      {{"-port=+8080"}, false, 8080},
      {{"-port=017620"}, false, 17620},  // decimal: a leading zero does not make it octal
      {{"-port=08"}, false, 8},
      {{"-port=0"}, false, 0},
      {{"-port=00"}, false, 0},
      {{"-port=-0"}, false, 0},
      {{"-port=65535"}, false, 65535},
      {{"-port=0065535"}, false, 65535},
      // "--" ends the flags; what follows is not looked at.
      {{"--", "-dev"}, false, 0},
      {{"-port=1", "--", "-bogus"}, false, 1},
  };
  for (const Accepted& c : cases) {
    // The trace joins all arguments because the first row has none, so front() could not be used
    // here.
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    FlagParse p = parseFlags(c.args);
    EXPECT_FALSE(p.exit);
    // A run that goes on has nothing to print.
    EXPECT_EQ(p.text, "");
    EXPECT_EQ(p.flags.dev, c.dev);
    EXPECT_EQ(p.flags.port, c.port);
  }
}

// A row for the runs without a window. The optionals keep a flag that was not given apart from one
// given an empty value: "-scan=" expects an empty text, not nullopt.
struct Scripted {
  std::vector<std::string> args;
  bool list;
  std::optional<std::string> scan;
  std::optional<std::string> clean;
  std::optional<std::string> analyse;
  bool json;
};

// A text flag takes whatever follows, so in the row with -clean and -json the second argument
// becomes the value and json stays false. Flags may come in either order: -json is accepted before
// -scan as well as after -list.
TEST(Flags, ScriptedRuns) {
  const Scripted cases[] = {
      {{}, false, {}, {}, {}, false},
      {{"-list"}, true, {}, {}, {}, false},
      {{"--list", "-json"}, true, {}, {}, {}, true},
      {{"-scan", "all"}, false, "all", {}, {}, false},
      {{"-json", "-scan=user-temp,recycle"}, false, "user-temp,recycle", {}, {}, true},
      {{"-scan="}, false, "", {}, {}, false},
      // The next argument is the value even when it looks like a flag.
      {{"-clean", "-json"}, false, {}, "-json", {}, false},
      {{"-port", "1", "-clean", "all"}, false, {}, "all", {}, false},
      {{"-analyse", "C:\\Users", "-json"}, false, {}, {}, "C:\\Users", true},
  };
  for (const Scripted& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    FlagParse p = parseFlags(c.args);
    EXPECT_FALSE(p.exit) << p.text;
    EXPECT_EQ(p.flags.list, c.list);
    EXPECT_EQ(p.flags.scan, c.scan);
    EXPECT_EQ(p.flags.clean, c.clean);
    EXPECT_EQ(p.flags.analyse, c.analyse);
    EXPECT_EQ(p.flags.json, c.json);
  }
}

// The version is a successful exit with status 0, and its text carries no hint about the help. The
// second half shows -top next to the -analyse it depends on; without that flag it is refused.
TEST(Flags, VersionAndTop) {
  FlagParse version = parseFlags({"-version"});
  EXPECT_TRUE(version.exit);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.text, "vantle " + std::string(build::version) + "\n");
  FlagParse top = parseFlags({"-analyse", "D:\\", "-top=3"});
  EXPECT_FALSE(top.exit) << top.text;
  EXPECT_EQ(top.flags.top, 3);
}

// The row with -min ahead of -duplicates shows that the rule tying them together can be judged
// only once the whole line is read. The last row reaches the upper limit: after the plus sign and
// the zeros stands 9223372036854775807, which is INT64_MAX, and one more is refused as out of
// range.
TEST(Flags, Duplicates) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> duplicates;
    // Stays empty when -min is not given, so a default size is not mixed up with one that was
    // asked for.
    std::optional<std::int64_t> min;
    bool json;
  } cases[] = {
      {{"-duplicates", "D:\\Photos"}, "D:\\Photos", {}, false},
      {{"-min", "1", "-duplicates=C:\\", "-json"}, "C:\\", 1, true},
      {{"--duplicates", "C:\\", "-min=+0009223372036854775807"}, "C:\\", INT64_MAX, false},
  };
  for (const auto& c : cases) {
    // front() needs at least one argument, which each row here has.
    SCOPED_TRACE(c.args.front());
    FlagParse p = parseFlags(c.args);
    EXPECT_FALSE(p.exit) << p.text;
    EXPECT_EQ(p.flags.duplicates, c.duplicates);
    EXPECT_EQ(p.flags.min, c.min);
    EXPECT_EQ(p.flags.json, c.json);
  }
}

// One line that ends the program at once: status 0 for help, 2 for a bad command line.
struct Refused {
  std::vector<std::string> args;
  int status;
  std::string message;  // the one line said, before the hint; "" for help
};

// Arguments are read from left to right and the first fault wins: after -dev, "x" is reported and
// -port=zz is not reached, just as -h gives the help before -bogus is seen. Rules between flags
// come after that, so -json with a bare -clean complains about the missing argument. A number that
// is well formed but too big is out of range, even with 23 digits, while base prefixes,
// underscores and blanks are parse errors. Messages name a flag with one dash however it was
// typed, and quoted values are escaped.
TEST(Flags, RefusedCommandLines) {
  const Refused cases[] = {
      {{"-h"}, 0, ""},
      {{"-help"}, 0, ""},
      {{"--help"}, 0, ""},
      {{"/?"}, 0, ""},
      {{"-dev", "-h", "-bogus"}, 0, ""},
      {{"-list", "/?"}, 0, ""},
      // An argument that is neither a flag nor a flag's value is refused.
      {{"run", "-dev"}, 2, "unexpected argument \"run\""},
      {{"-dev", "x", "-port=zz"}, 2, "unexpected argument \"x\""},
      {{"-list", "all"}, 2, "unexpected argument \"all\""},
      {{"-scan", "all", "now"}, 2, "unexpected argument \"now\""},
      {{"-"}, 2, "unexpected argument \"-\""},
      {{"-version=1"}, 2, "-version takes no value"},
      {{"-top", "5"}, 2, "-top goes with -analyse"},
      {{"-analyse", "C:\\", "-top", "0"}, 2, "invalid value \"0\" for flag -top: value out of range"},
      {{"-x"}, 2, "flag provided but not defined: -x"},
      {{"--x=1"}, 2, "flag provided but not defined: -x"},
      {{"-Dev"}, 2, "flag provided but not defined: -Dev"},
      {{"-port", "abc"}, 2, "invalid value \"abc\" for flag -port: parse error"},
      {{"-port="}, 2, "invalid value \"\" for flag -port: parse error"},
      {{"-port=0x"}, 2, "invalid value \"0x\" for flag -port: parse error"},
      {{"-port=0x1F90"}, 2, "invalid value \"0x1F90\" for flag -port: parse error"},
      {{"-port=0o17620"}, 2, "invalid value \"0o17620\" for flag -port: parse error"},
      {{"-port=0b1111110010000"}, 2, "invalid value \"0b1111110010000\" for flag -port: parse error"},
      {{"-port=8_080"}, 2, "invalid value \"8_080\" for flag -port: parse error"},
      {{"-port=1.5"}, 2, "invalid value \"1.5\" for flag -port: parse error"},
      {{"-port= 80"}, 2, "invalid value \" 80\" for flag -port: parse error"},
      {{"-port=_80"}, 2, "invalid value \"_80\" for flag -port: parse error"},
      {{"-port=8__0"}, 2, "invalid value \"8__0\" for flag -port: parse error"},
      {{"-port=80_"}, 2, "invalid value \"80_\" for flag -port: parse error"},
      {{"-port=-"}, 2, "invalid value \"-\" for flag -port: parse error"},
      {{"-port=\"1\"\t"}, 2, "invalid value \"\\\"1\\\"\\t\" for flag -port: parse error"},
      {{"-port=65536"}, 2, "invalid value \"65536\" for flag -port: value out of range"},
      {{"-port=-1"}, 2, "invalid value \"-1\" for flag -port: value out of range"},
      // The next argument is the value even when it looks like a flag.
      {{"-port", "-12"}, 2, "invalid value \"-12\" for flag -port: value out of range"},
      {{"-port=99999999999999999999999"}, 2,
       "invalid value \"99999999999999999999999\" for flag -port: value out of range"},
      {{"-port"}, 2, "flag needs an argument: -port"},
      {{"-dev", "-port"}, 2, "flag needs an argument: -port"},
      {{"-dev=yes"}, 2, "invalid boolean value \"yes\" for -dev: parse error"},
      {{"-dev="}, 2, "invalid boolean value \"\" for -dev: parse error"},
      {{"---dev"}, 2, "bad flag syntax: ---dev"},
      {{"-=1"}, 2, "bad flag syntax: -=1"},
      {{"-scan"}, 2, "flag needs an argument: -scan"},
      {{"-json", "-clean"}, 2, "flag needs an argument: -clean"},
      {{"-analyse", "C:\\", "-list"}, 2, "only one of -list, -scan, -clean, -analyse and -duplicates may be given"},
      {{"-list", "-scan", "all"}, 2, "only one of -list, -scan, -clean, -analyse and -duplicates may be given"},
      {{"-scan=all", "-clean=all"}, 2, "only one of -list, -scan, -clean, -analyse and -duplicates may be given"},
      {{"-dev", "-list"}, 2, "-dev does not go with -list, -scan, -clean, -analyse or -duplicates"},
      {{"-json"}, 2, "-json goes with -list, -scan, -clean, -analyse or -duplicates"},
      {{"-json", "-dev"}, 2, "-json goes with -list, -scan, -clean, -analyse or -duplicates"},
      {{"-duplicates", "C:\\", "-analyse", "C:\\"}, 2,
       "only one of -list, -scan, -clean, -analyse and -duplicates may be given"},
      {{"-min", "5"}, 2, "-min goes with -duplicates"},
      {{"-analyse", "C:\\", "-min", "5"}, 2, "-min goes with -duplicates"},
      {{"-duplicates", "C:\\", "-min", "0"}, 2, "invalid value \"0\" for flag -min: value out of range"},
      {{"-duplicates", "C:\\", "-min=-1"}, 2, "invalid value \"-1\" for flag -min: value out of range"},
      {{"-duplicates", "C:\\", "-min=9223372036854775808"}, 2,
       "invalid value \"9223372036854775808\" for flag -min: value out of range"},
      {{"-duplicates", "C:\\", "-min=1MB"}, 2, "invalid value \"1MB\" for flag -min: parse error"},
      {{"-duplicates", "C:\\", "-min"}, 2, "flag needs an argument: -min"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.args.front());
    FlagParse p = parseFlags(c.args);
    EXPECT_TRUE(p.exit);
    EXPECT_EQ(p.status, c.status);
    // Help rows expect the bare help text. The others expect exactly one message with the hint, so
    // a second complaint on the same line would fail the comparison.
    EXPECT_EQ(p.text, c.message.empty() ? helpText() : c.message + " (vantle -h for help)\n");
  }
}

}  // namespace
}  // namespace program
