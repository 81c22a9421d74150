// Suite bytes as page text: the byte mapping, escaping, names, ids and
// verdict classes.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "html_id_form.h"
#include "html_text.h"
#include "html_verdicts.h"

namespace {

using kestrafon::escaped;
using kestrafon::escaped_name;
using kestrafon::id_part;
using kestrafon::verdict_classes;

// Decodes UTF-8 into code points; {-1} for a malformed sequence.
std::vector<long> code_points(const std::string& s) {
  std::vector<long> out;
  for (std::size_t i = 0; i < s.size();) {
    auto lead = static_cast<unsigned char>(s[i]);
    std::size_t extra = lead < 0x80    ? 0
                        : lead >= 0xF0 ? 3
                        : lead >= 0xE0 ? 2
                        : lead >= 0xC2 ? 1
                                       : 9;
    if (extra == 9 || s.size() - i <= extra) return {-1};
    long code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return {-1};
      code = code << 6 | (next & 0x3F);
    }
    out.push_back(code);
    i += extra + 1;
  }
  return out;
}

struct ByteCase {
  unsigned byte;
  const char* shown;
};

TEST(ByteMapping, BytesShowAsTheirWindows1252CharactersOrPictures) {
  const ByteCase cases[] = {
      {'A', "A"},
      {' ', " "},
      {'~', "~"},
      {'\t', "\t"},            // the one control character kept
      {'\r', "\xE2\x90\x8D"},  // U+240D: a lone CR stays visible
      {'\n', "\xE2\x90\x8A"},  // U+240A
      {0x00, "\xE2\x90\x80"},  // U+2400
      {0x0C, "\xE2\x90\x8C"},  // form feed, U+240C
      {0x1B, "\xE2\x90\x9B"},  // escape, U+241B
      {0x1F, "\xE2\x90\x9F"},  // U+241F
      {0x7F, "\xE2\x90\xA1"},  // DEL: U+2421
      {0x80, "\xE2\x82\xAC"},  // euro sign
      {0x81, "\xEF\xBF\xBD"},  // the five unassigned bytes: U+FFFD, not a C1 control
      {0x8D, "\xEF\xBF\xBD"},
      {0x8F, "\xEF\xBF\xBD"},
      {0x90, "\xEF\xBF\xBD"},
      {0x9D, "\xEF\xBF\xBD"},
      {0x85, "\xE2\x80\xA6"},  // ellipsis
      {0x8A, "\xC5\xA0"},      // S caron
      {0x93, "\xE2\x80\x9C"},  // left double quotation mark
      {0x99, "\xE2\x84\xA2"},  // trade mark sign
      {0x9F, "\xC5\xB8"},      // Y diaeresis
      {0xA0, "\xC2\xA0"},      // from here on Latin-1
      {0xE4, "\xC3\xA4"},
      {0xFF, "\xC3\xBF"},
      {'<', "&lt;"},
      {'>', "&gt;"},
      {'&', "&amp;"},
      {'"', "&quot;"},
  };
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(escaped(std::string(1, static_cast<char>(c.byte))), c.shown);
  }
}

// No byte is dropped and no two bytes look the same: every byte becomes
// exactly one character (an entity counting as the character it names),
// valid UTF-8, each a different one; only the five bytes windows-1252 leaves
// unassigned share U+FFFD.
TEST(ByteMapping, EveryByteIsOneDistinctCharacter) {
  std::set<long> seen;
  for (unsigned byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    std::string shown = escaped(std::string(1, static_cast<char>(byte)));
    std::vector<long> codes = code_points(shown);
    if (shown[0] == '&') {
      EXPECT_EQ(shown.back(), ';');
      codes = {static_cast<long>(byte)};
    }
    ASSERT_EQ(codes.size(), 1u) << shown;
    EXPECT_NE(codes[0], -1);
    bool unassigned = byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
    EXPECT_EQ(codes[0] == 0xFFFD, unassigned) << shown;
    if (!unassigned) {
      EXPECT_TRUE(seen.insert(codes[0]).second) << "shown like another byte: " << shown;
    }
    // No C0 control, no DEL and no surrogate reaches the page.
    EXPECT_TRUE(codes[0] == '\t' || (codes[0] >= 0x20 && codes[0] != 0x7F));
  }
}

// The fast paths (16 bytes at a time, the last ones over the bytes
// before them, two halves of a short text) and the byte-at-a-time rule
// agree: each byte, at each place of a text of each length from 1 to 40,
// shows as it does alone, also with a second byte to escape elsewhere.
TEST(Escaping, EveryByteAtEveryPlaceShowsAsItDoesAlone) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::string alone = escaped(std::string(1, static_cast<char>(byte)));
    for (std::size_t size = 1; size <= 40; ++size) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string text(size, 'x');
        text[at] = static_cast<char>(byte);
        ASSERT_EQ(escaped(text), std::string(at, 'x') + alone + std::string(size - 1 - at, 'x'))
            << "byte " << byte << " at " << at << " of " << size;
        std::size_t other = (at * 7 + 3) % size;
        if (other == at) continue;
        text[other] = '&';
        std::string shown = std::string(at, 'x') + alone + std::string(size - 1 - at, 'x');
        shown.replace(other < at ? other : other + alone.size() - 1, 1, "&amp;");
        ASSERT_EQ(escaped(text), shown)
            << "byte " << byte << " at " << at << " of " << size << ", & at " << other;
      }
    }
  }
}

TEST(Escaping, TextsOfMixedBytes) {
  const struct {
    std::string text;
    const char* shown;
  } cases[] = {
      {"", ""},
      {" L ? DT [seq_ok(n)]", " L ? DT [seq_ok(n)]"},
      {"[n > 0] -> L_LOOP", "[n &gt; 0] -&gt; L_LOOP"},
      {"a<b&&c>\"d\"", "a&lt;b&amp;&amp;c&gt;&quot;d&quot;"},
      {"x\ry", "x\xE2\x90\x8Dy"},
      {"tab\there", "tab\there"},
      {"caf\xE9 \x80 5", "caf\xC3\xA9 \xE2\x82\xAC 5"},
      {"&lt;", "&amp;lt;"},  // an entity in the suite is text, shown as written
      {std::string("nul\0x", 5), "nul\xE2\x90\x80x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(escaped(c.text), c.shown);
  }
}

TEST(Names, FileNamesInUtf8StayAndOthersAreWindows1252) {
  EXPECT_EQ(escaped_name("suite.mp"), "suite.mp");
  EXPECT_EQ(escaped_name("s\xC3\xA4ge \xE2\x82\xAC.mp"), "s\xC3\xA4ge \xE2\x82\xAC.mp");
  EXPECT_EQ(escaped_name("s\xE4ge.mp"), "s\xC3\xA4ge.mp");                  // a Latin-1 name
  EXPECT_EQ(escaped_name("\xC0\xAF.mp"), "\xC3\x80\xC2\xAF.mp");            // overlong: not UTF-8
  EXPECT_EQ(escaped_name("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");  // a surrogate
  EXPECT_EQ(escaped_name("a<b>&\r.mp"), "a&lt;b&gt;&amp;\xE2\x90\x8D.mp");
  EXPECT_EQ(escaped_name("\xC3\xA4\r"), "\xC3\xA4\xE2\x90\x8D");
}

// No byte shows as a C1 control, a noncharacter, a bidirectional control
// or U+FEFF: the page's text holds none of them.
TEST(ByteMapping, NoByteShowsAsAHiddenCodePoint) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::string shown = escaped(std::string(1, static_cast<char>(byte)));
    EXPECT_NE(shown.rfind("\xC2", 0) == 0 && static_cast<unsigned char>(shown[1]) < 0xA0, true)
        << byte;
    for (const char* hidden : {"\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xE2\x80\x8E",
                               "\xE2\x80\x8F", "\xD8\x9C"}) {
      EXPECT_EQ(shown.find(hidden), std::string::npos) << byte;
    }
  }
}

// A valid UTF-8 file name keeps its characters, except those the page never
// shows: each of them, at each end of its range, becomes U+FFFD; the
// characters just outside the ranges stay.
TEST(Names, HiddenCodePointsOfFileNamesBecomeReplacementCharacters) {
  const struct {
    const char* utf8;
    bool hidden;
  } cases[] = {
      {"\xC2\x80", true},         {"\xC2\x9F", true},         {"\xC2\xA0", false},  // C1
      {"\xEF\xB7\x8F", false},    {"\xEF\xB7\x90", true},     {"\xEF\xB7\xAF", true},
      {"\xEF\xB7\xB0", false},  // U+FDD0-FDEF
      {"\xEF\xBF\xBD", false},    {"\xEF\xBF\xBE", true},     {"\xEF\xBF\xBF", true},
      {"\xF0\x9F\xBF\xBE", true}, {"\xF4\x8F\xBF\xBF", true}, {"\xF0\x9F\xBF\xBD", false},
      {"\xD8\x9B", false},        {"\xD8\x9C", true},         {"\xE2\x80\x8D", false},
      {"\xE2\x80\x8E", true},     {"\xE2\x80\x8F", true},     {"\xE2\x80\xA9", false},
      {"\xE2\x80\xAA", true},     {"\xE2\x80\xAE", true},     {"\xE2\x80\xAF", false},
      {"\xE2\x81\xA5", false},    {"\xE2\x81\xA6", true},     {"\xE2\x81\xA9", true},
      {"\xE2\x81\xAA", false},    {"\xEF\xBB\xBF", true},     {"\xEF\xBB\xBE", false},
  };
  for (const auto& c : cases) {
    std::string name = std::string("a") + c.utf8 + "b.mp";
    EXPECT_EQ(escaped_name(name), c.hidden ? "a\xEF\xBF\xBD"
                                             "b.mp"
                                           : name)
        << name;
  }
}

TEST(Ids, NamesBecomeLettersDigitsAndTheFourMarks) {
  const struct {
    const char* name;
    const char* id;
  } cases[] = {
      {"TC_CONN_01", "TC_CONN_01"},
      {"ts-connect", "ts-connect"},
      {" TC_1 ", "TC_1"},  // "TC_1 (x)" names its test "TC_1 "
      {"\tTC_1", "TC_1"},
      {"", ""},
      {"a b", "a.20b"},
      {"a.b", "a.2Eb"},
      {"x/y:z", "x.2Fy.3Az"},
      {"\"<&>\"", ".22.3C.26.3E.22"},
      {"na\xEFve", "na.EFve"},
      {"a\rb", "a.0Db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string id = id_part(c.name);
    EXPECT_EQ(id, c.id);
    for (char ch : id) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) ||
                  std::strchr("-_.", ch) != nullptr);
    }
  }
}

// Names that look alike still get different ids, and no id holds a '.'
// before anything but a hex digit, which leaves ".n2" and ".r1" to the page.
TEST(Ids, DifferentNamesGiveDifferentIds) {
  const char* names[] = {"a.", "a.2E", "a .", "a_2E", "a-2E", "a", "a.n2", "A", "a/", "a.2F"};
  std::set<std::string> ids;
  for (const char* name : names) {
    std::string id = id_part(name);
    EXPECT_TRUE(ids.insert(id).second) << name << " -> " << id;
    for (std::size_t dot = id.find('.'); dot != std::string::npos; dot = id.find('.', dot + 1)) {
      ASSERT_LT(dot + 2, id.size() + 1);
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[dot + 1])) &&
                  !std::islower(static_cast<unsigned char>(id[dot + 1])))
          << id;
    }
  }
}

// A name's part of a section id is its id form up to 128 bytes; past that
// the form's first 64 bytes or fewer, cut before an escape that would not
// fit, ".q" and the name's number. Blanks at the ends count for neither.
TEST(Ids, LongNamesGiveABoundedSectionPart) {
  const std::string a64(64, 'a');
  std::string escapes21;
  for (int i = 0; i < 21; ++i) escapes21 += ".2F";
  const struct {
    std::string name;
    std::uint32_t number;
    std::string part;
  } cases[] = {
      {"TC_1", 7, "TC_1"},
      {std::string(128, 'a'), 7, std::string(128, 'a')},
      {" \t" + std::string(128, 'a') + "  \t", 7, std::string(128, 'a')},
      {std::string(129, 'a'), 7, a64 + ".q7"},
      {" " + std::string(129, 'a'), 12, a64 + ".q12"},
      // 125 bytes and an escape: 128 bytes of form, still whole.
      {std::string(125, 'a') + "/", 3, std::string(125, 'a') + ".2F"},
      {std::string(126, 'a') + "/", 3, a64 + ".q3"},
      // The escape that would end at byte 65 is left out whole; one that
      // ends at byte 64 stays.
      {std::string(63, 'a') + "/" + std::string(100, 'b'), 0, std::string(63, 'a') + ".q0"},
      {std::string(61, 'a') + "/" + std::string(100, 'b'), 0, std::string(61, 'a') + ".2F.q0"},
      // A blank inside the head is part of the name.
      {std::string(63, 'a') + " b" + std::string(100, 'c'), 1, std::string(63, 'a') + ".q1"},
      {std::string(60, 'a') + " " + std::string(100, 'c'), 1, std::string(60, 'a') + ".20c.q1"},
      // 21 escapes of 3 bytes fit in 64.
      {std::string(50, '/'), 2, escapes21 + ".q2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string part = "x-";
    kestrafon::append_section_id_part(part, c.name, c.number);
    EXPECT_EQ(part, "x-" + c.part);
    EXPECT_EQ(kestrafon::has_long_id_form(c.name), c.part.find(".q") != std::string::npos);
  }
}

TEST(Verdicts, ClassesOfEachVerdictForm) {
  const struct {
    const char* verdict;
    const char* classes;
  } cases[] = {
      {"P", "pass"},
      {"PASS", "pass"},
      {"F", "fail"},
      {"FAIL", "fail"},
      {"I", "inconc"},
      {"INCONC", "inconc"},
      {"(P)", "pass prelim"},
      {"(PASS)", "pass prelim"},
      {"(F)", "fail prelim"},
      {"(FAIL)", "fail prelim"},
      {"(I)", "inconc prelim"},
      {"(INCONC)", "inconc prelim"},
      {" PASS ", "pass"},
      {"( INCONC )", "inconc prelim"},
      {"pass", ""},  // verdicts are upper case, as every other keyword
      {"R", ""},
      {"PASSED", ""},
      {"(PASS", ""},
      {"()", ""},
      {"", ""},
      {"P\r", ""},
      {"X", ""},
      {"(X)", ""},
      {"PAS ", ""},
      {" P", "pass"},
      {"(PAS)", ""},
      {"INCONX", ""},
      {"(FAIL) ", "fail prelim"},
      {"(INCONX)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.verdict);
    EXPECT_EQ(verdict_classes(c.verdict), c.classes);
    EXPECT_EQ(kestrafon::verdict_classes_plain(c.verdict), c.classes);
  }
}

}  // namespace
