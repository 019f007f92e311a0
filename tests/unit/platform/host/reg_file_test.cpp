// The Registry Editor's export format of the stand-in registry, on texts: what a file
// holds in each encoding, what is not valid and where that is told, and what is written
// back reading back to the same bytes.
#include "platform/host/reg_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/utf8.h"

namespace {

using platform::host::RegFile;
using Bytes = std::vector<std::uint8_t>;
using Values = std::map<std::string, std::pair<std::uint32_t, Bytes>>;

// Stays above everyKind, which is built from it: globals of one file are initialised in the order
// they stand.
const std::string header = "Windows Registry Editor Version 5.00\n";

// The stored form of a text: UTF-16LE with a closing zero unit, so "x" is 78 00 00 00.
Bytes utf16z(std::string_view text) { return platform::host::textData(text); }

// The values of every key, by "key path|value name".
Values valuesOf(const RegFile& file) {
  // A map leaves the order of keys and values out of the comparison. The default value has an
  // empty name, so its entry ends in the bar.
  Values out;
  for (const auto& key : file.keys)
    for (const auto& v : key.values) out[key.path + "|" + v.name] = {v.typ, v.data};
  return out;
}

// For input that must be valid: a fault fails the test with its text, and the values read so far
// are still returned for comparison.
Values decoded(std::string_view bytes) {
  RegFile file = platform::host::decodeRegFile(bytes);
  EXPECT_FALSE(file.unwritable) << file.unwritable.text;
  return valuesOf(file);
}

// The mark FF FE goes in front of the little-endian units. The string is built from a range
// because the units hold zero bytes.
std::string utf16leWithMark(std::string_view text) {
  Bytes units = platform::utf8::toUtf16le(text);
  return "\xFF\xFE" + std::string(units.begin(), units.end());
}

// Holds text, numbers, raw bytes, a list continued over two lines and an empty list, under two
// keys. The last literal is split before its final e, which the compiler would otherwise read as a
// further digit of the \x9F escape.
const std::string everyKind = header +
                              "\n"
                              "; a comment\n"
                              "[HKEY_CURRENT_USER\\Software\\Kinds]\n"
                              "@=\"the default\"\n"
                              "\"Text\"=\"C:\\\\Program Files\\\\a \\\"b\\\".exe\"\n"
                              "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n"
                              "\"Dword\"=dword:0000002a\n"
                              "\"Bin\"=hex:01,02,\\\n"
                              "   03\n"
                              "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
                              "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\n"
                              "\"None\"=hex(0):\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n"
                              "\"Snow\xE2\x98\x83\"=\"Gr\xC3\xBC\xC3\x9F" "e\"\n";

// The type number in hex(...) is itself hexadecimal, so hex(b) is 11, while plain hex is 3 and
// dword is 4. A dword is written as a number but kept little-endian: 0000002a becomes 2a 00 00 00.
const Values everyKindValues = {
    {"HKEY_CURRENT_USER\\Software\\Kinds|", {1, utf16z("the default")}},
    {"HKEY_CURRENT_USER\\Software\\Kinds|Text", {1, utf16z("C:\\Program Files\\a \"b\".exe")}},
    {"HKEY_CURRENT_USER\\Software\\Kinds|Expand", {2, {0x25, 0, 0x41, 0, 0x25, 0, 0, 0}}},
    {"HKEY_CURRENT_USER\\Software\\Kinds|Dword", {4, {0x2a, 0, 0, 0}}},
    {"HKEY_CURRENT_USER\\Software\\Kinds|Bin", {3, {1, 2, 3}}},
    {"HKEY_CURRENT_USER\\Software\\Kinds|Multi", {7, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}}},
    {"HKEY_CURRENT_USER\\Software\\Kinds|Qword", {11, {1, 0, 0, 0, 0, 0, 0, 0}}},
    {"HKEY_CURRENT_USER\\Software\\Kinds|None", {0, {}}},
    {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Other|Snow\xE2\x98\x83", {1, utf16z("Gr\xC3\xBC\xC3\x9F" "e")}},
};

// Replaces each newline, also the one after the backslash of a continued list, so the reader has
// to join lines across either line end.
std::string withLineEnds(std::string text, std::string_view end) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string(end) : std::string(1, c);
  return out;
}

// One text in five wrappings must give one and the same set of values; the byte order mark, where
// there is one, must not become part of the first line.
TEST(RegFileText, ReadsEveryValueKindInEachEncodingTheEditorAndRegExeWrite) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8", everyKind},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + everyKind},
      {"UTF-8, Windows line ends", withLineEnds(everyKind, "\r\n")},
      {"UTF-16LE with its mark", utf16leWithMark(everyKind)},
      {"UTF-16LE with its mark, Windows line ends", utf16leWithMark(withLineEnds(everyKind, "\r\n"))},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.bytes), everyKindValues) << c.what;
}

// Deviations the reader takes without complaint. The type digits may be upper case, so hex(A) is
// type 10, and a dword may have fewer than eight digits: 2a is filled up to 0000002a.
TEST(RegFileText, AcceptsTheLeewayOfHandWrittenFiles) {
  const struct {
    const char* what;
    std::string value;  // the value line(s) of key K
    std::uint32_t typ;
    Bytes data;
  } cases[] = {
      {"spaces around =", "\"v\" = \"x\"", 1, utf16z("x")},
      {"spaces in a byte list", "\"v\"=hex: 01 , 02,03 ", 3, {1, 2, 3}},
      {"upper-case digits", "\"v\"=hex(A):FF,0B", 10, {0xff, 0x0b}},
      {"a short dword", "\"v\"=dword:2a", 4, {0x2a, 0, 0, 0}},
      {"a line end escaped as Wine writes it", "\"v\"=\"a\\nb\"", 1, utf16z("a\nb")},
      {"a list over lines, indented anyhow", "\"v\"=hex:01,\\\n\t02,\\\n      03", 3, {1, 2, 3}},
      {"a comment between values", "; note\n\"v\"=hex:01", 3, {1}},
  };
  for (const auto& c : cases) {
    // decoded() also fails on a reported fault, so each form has to be accepted as valid, not
    // merely yield the right value before an error.
    Values values = decoded(header + "[HKEY_CURRENT_USER\\K]\n" + c.value + "\n");
    EXPECT_EQ(values, (Values{{"HKEY_CURRENT_USER\\K|v", {c.typ, c.data}}})) << c.what;
  }
  // An empty file holds nothing, and nothing is wrong with it.
  EXPECT_TRUE(decoded("").empty());
}

// Each bad line stands on line 4, after a good value and before another: the file is read
// up to it, and the failure says where and what.
TEST(RegFileText, AFileThatIsNotValidIsReadUpToTheFaultWhichIsTold) {
  // Each row breaks one rule. A backslash in quotes must start a known escape, so \t and \P are
  // refused; a dword has at most eight digits, a listed byte at most two, and a comma needs
  // another byte after it. A key marked for deletion with a minus is refused too.
  const struct {
    const char* line;
    const char* what;
  } cases[] = {
      {"[HKEY_CURRENT_USER\\Open", "not a key name in brackets"},
      {"[-HKEY_CURRENT_USER\\Deleted]", "not a key name in brackets"},
      {"[\\HKEY_CURRENT_USER\\Lead]", "not a key name in brackets"},
      {"[]", "not a key name in brackets"},
      {"Bare=\"x\"", "not a value of the export format"},
      {"\"NoData\"", "not a value of the export format"},
      {"\"Tab\"=\"a\\tb\"", "not a value of the export format"},
      {"\"Unclosed\"=\"abc", "not a value of the export format"},
      {"\"Trailing\"=\"abc\" x", "not a value of the export format"},
      {"\"C\"=\"C:\\Program Files\"", "not a value of the export format"},
      {"\"Long\"=dword:123456789", "not a value of the export format"},
      {"\"Word\"=dword:xyz", "not a value of the export format"},
      {"\"Empty\"=dword:", "not a value of the export format"},
      {"\"Type\"=hex(2:00", "not a value of the export format"},
      {"\"Type\"=hex(zz):00", "not a value of the export format"},
      {"\"Type\"=hex(123456789):00", "not a value of the export format"},
      {"\"Gap\"=hex:01,,02", "not a value of the export format"},
      {"\"End\"=hex:01,", "not a value of the export format"},
      {"\"Wide\"=hex:1ff", "not a value of the export format"},
      {"\"Digit\"=hex:0g", "not a value of the export format"},
      {"\"Kind\"=str:x", "not a value of the export format"},
  };
  for (const auto& c : cases) {
    const std::string text = header + "[HKEY_CURRENT_USER\\K]\n\"Good\"=\"1\"\n" + c.line + "\n\"Later\"=\"2\"\n";
    RegFile file = platform::host::decodeRegFile(text);
    // Comparing the whole map shows both halves: Good is kept, and Later, though valid in itself,
    // is not read.
    EXPECT_EQ(valuesOf(file), (Values{{"HKEY_CURRENT_USER\\K|Good", {1, utf16z("1")}}})) << c.line;
    // The message is Windows' own text for a corrupt registry, followed by the place and the kind
    // of fault, and is compared in full.
    EXPECT_EQ(file.unwritable.text,
              "The configuration registry database is corrupt. (line 4: " + std::string(c.what) + ")")
        << c.line;
  }

  // Faults that belong to the file as a whole or to another line. A list that runs off the end is
  // told with the line its value starts on, 3, not with the line where the text stops.
  const struct {
    const char* what;
    std::string text;
    const char* fault;
  } whole[] = {
      {"another first line", "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n",
       "line 1: the first line must be \"Windows Registry Editor Version 5.00\""},
      {"UTF-16LE without its mark", std::string("W\0i\0n\0", 6), "line 1: the first line must be"},
      {"a value before any key", header + "\n\"v\"=\"x\"\n", "line 3: a value before the first key"},
      {"a byte list going on past the end", header + "[HKEY_CURRENT_USER\\K]\n\"v\"=hex:01,\\\n",
       "line 3: not a value of the export format"},
  };
  for (const auto& c : whole) {
    RegFile file = platform::host::decodeRegFile(c.text);
    // Only part of the message is compared, since the row of the missing mark gives just the
    // beginning of its text.
    EXPECT_NE(file.unwritable.text.find(c.fault), std::string::npos) << c.what << ": " << file.unwritable.text;
  }
}

TEST(RegFileText, WritesTheExportFormatThatReadsBackByteForByte) {
  RegFile file;
  auto& key = platform::host::keyFor(file, "HKEY_CURRENT_USER\\Software\\Out");
  // A text goes in quotes only if it reads back to the same bytes. Reading adds a closing zero, so
  // Bare, 61 00, would come back as four bytes; Inner has a zero unit in the middle, and Odd is
  // half a unit short. A dword needs exactly four bytes, which Short has not.
  const std::vector<platform::regVal> values = {
      {"", 1, utf16z("default")},
      {"Quote\"And\\Slash", 1, utf16z("say \"hi\" \\ there")},
      {"Dword", 4, {0x78, 0x56, 0x34, 0x12}},
      {"Bin", 3, Bytes(30, 0xab)},
      {"Qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"Nothing", 0, {}},
      // Texts and numbers that their short forms cannot hold go as bytes.
      {"Lines", 1, utf16z("a\nb")},
      {"Return", 1, utf16z("a\rb")},
      {"Inner", 1, {0x61, 0, 0, 0, 0x62, 0, 0, 0}},
      {"Bare", 1, {0x61, 0}},
      {"Odd", 1, {0x61, 0, 0}},
      {"Short", 4, {1, 2}},
      {"two\nlines", 3, {2}},
  };
  for (const auto& v : values) platform::host::setValue(key, v.name, v.typ, v.data);
  // A second key shows the blank line between keys and the one after the last.
  platform::host::setValue(platform::host::keyFor(file, "HKEY_LOCAL_MACHINE\\Empty"), "x", 3, {9});
  const std::string text = platform::host::encodeRegFile(file);
  // Values come out in the order they were set. The bytes 78 56 34 12 give dword:12345678. The
  // first line of Bin holds 23 bytes: 10 columns of name and type, 23 times 3 and the backslash
  // make exactly 80. A name has no byte form, so a newline in it is written as \n.
  EXPECT_EQ(text,
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Out]\r\n"
            "@=\"default\"\r\n"
            "\"Quote\\\"And\\\\Slash\"=\"say \\\"hi\\\" \\\\ there\"\r\n"
            "\"Dword\"=dword:12345678\r\n"
            "\"Bin\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\r\n"
            "  ab,ab,ab,ab,ab,ab,ab\r\n"
            "\"Qword\"=hex(b):01,02,03,04,05,06,07,08\r\n"
            "\"Nothing\"=hex(0):\r\n"
            "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\r\n"
            "\"Return\"=hex(1):61,00,0d,00,62,00,00,00\r\n"
            "\"Inner\"=hex(1):61,00,00,00,62,00,00,00\r\n"
            "\"Bare\"=hex(1):61,00\r\n"
            "\"Odd\"=hex(1):61,00,00\r\n"
            "\"Short\"=hex(4):01,02\r\n"
            "\"two\\nlines\"=hex:02\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Empty]\r\n"
            "\"x\"=hex:09\r\n"
            "\r\n");
  // The exact text is not enough: reading it again must give the very bytes that were set, also
  // for the values that went out as hex.
  EXPECT_EQ(decoded(text), valuesOf(file));
}

// The Registry Editor wraps a byte list before 80 columns, however long the name.
TEST(RegFileText, LongDataWrapsBefore80ColumnsAndReadsBack) {
  for (std::size_t nameSize : {1u, 40u, 75u, 200u}) {
    RegFile file;
    Bytes data(700);
    // 37 is odd, so the low byte runs through all 256 values before it repeats, and a byte lost or
    // swapped at a line break shows up on reading back.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37);
    platform::host::setValue(platform::host::keyFor(file, "HKEY_CURRENT_USER\\K"), std::string(nameSize, 'n'), 7,
                             data);
    const std::string text = platform::host::encodeRegFile(file);
    const auto lines = platform::host::textLines(text);
    // Line 3 is the first of the value, its name in front.
    for (std::size_t i = 3; i < lines.size(); ++i)
      EXPECT_LE(lines[i].size(), i == 3 ? std::max<std::size_t>(80, nameSize + 14) : 80) << nameSize << ": " << lines[i];
    EXPECT_EQ(decoded(text), valuesOf(file)) << nameSize;
  }
}

// Holds for reading, where two spellings of a key or value become one entry, and for looking up.
// It reaches beyond ASCII: the name stored with a capital A umlaut is found with the small one.
TEST(RegFileText, KeysAndValuesMatchWithoutRegardToCase) {
  RegFile file = platform::host::decodeRegFile(header +
                                               "[HKEY_CURRENT_USER\\Software\\Run]\n\"Updater\"=hex:01\n"
                                               "[hkey_current_user\\SOFTWARE\\run]\n\"UPDATER\"=hex:02\n\"\xC3\x84rger\"=hex:03\n");
  ASSERT_EQ(file.keys.size(), 1u) << "one key, listed twice";
  // The path asked for is spelled like neither of the two listings, and what is found carries the
  // spelling of the first.
  const auto* key = platform::host::findKey(file, "HKEY_CURRENT_USER\\software\\RUN");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->path, "HKEY_CURRENT_USER\\Software\\Run");
  // Updater from both listings counts once, and the value found only in the second listing joins
  // it.
  ASSERT_EQ(key->values.size(), 2u);
  EXPECT_EQ(key->values[0].name, "Updater") << "the first spelling stays";
  EXPECT_EQ(key->values[0].data, Bytes{2}) << "the last data wins";
  ASSERT_NE(platform::host::findValue(*key, "\xC3\xA4rger"), nullptr);
  // The beginning of a name is no match for the name.
  EXPECT_EQ(platform::host::findValue(*key, "Update"), nullptr);

  // A key exists if it is listed or lies above a listed one, as Software does here without a line
  // of its own. Whole path parts are compared, so Soft is not taken for Software.
  const struct {
    const char* path;
    bool exists;
  } paths[] = {
      {"HKEY_CURRENT_USER", true},  // a root
      {"HKEY_CURRENT_USER\\Software", true},
      {"HKEY_CURRENT_USER\\software\\run", true},
      {"HKEY_CURRENT_USER\\Soft", false},
      {"HKEY_CURRENT_USER\\Software\\Run\\Deeper", false},
      {"HKEY_LOCAL_MACHINE\\Software", false},
  };
  for (const auto& p : paths) EXPECT_EQ(platform::host::keyExists(file, p.path), p.exists) << p.path;
}

}  // namespace
