/*
 * Writes a synthetic test suite of a requested size by drawing a pool of random test texts once
 * and repeating it under fresh numbers. make_pool does all the random draws, so the pool's texts
 * do not depend on the size. put_suite then sends the opening lines, the test cases and the test
 * steps through one Writer, whose running byte count decides where each section stops. A file and
 * an in-memory string take the same path. Adding, removing or reordering a draw changes what
 * follows it for a given seed.
 */
#include "suite_generator.h"

#include <algorithm>
#include <random>
#include <string_view>
#include <vector>

namespace kestrafon_bench {

namespace {

// Marks the place of the copy number inside a pooled text.
constexpr char kNumber = '\x01';

// make_pool turns every fourth text into a test step, so 96 gives 72 cases and 24 steps, and the
// deep 384 gives 288 and 96.
constexpr std::size_t kPoolTests = 96;
constexpr std::size_t kDeepPoolTests = 384;  // enough lines for the rarer kinds' shares
constexpr std::size_t kPoolBlocks = 48;
// The share of the suite before the dynamic part, as in suites that declare
// their types and constraints in full.
constexpr double kStaticShare = 0.1;

const char* const kPcos[] = {"L", "U", "LT1", "UT1", "PCO_A", "PCO_B", "MTC_CP"};
const char* const kAsps[] = {"CONNECTreq", "CONNECTind", "CONNECTresp",   "CONNECTconf",
                             "DATAreq",    "DATAind",    "DISCONNECTreq", "DISCONNECTind",
                             "RESETreq",   "RESETind",   "EXPEDITEDreq",  "STATUSind"};
const char* const kPdus[] = {"CR", "CC", "DT", "AK", "DR", "DC", "ED", "EA", "RJ", "ER"};
const char* const kFields[] = {"seq",    "credit", "dst_ref",   "src_ref", "class",
                               "option", "ud",     "tpdu_size", "cause",   "reason"};
const char* const kTimers[] = {"T_Resp", "T_Idle", "T_Guard", "T_Wait", "T_Ack"};
const char* const kGroups[] = {"CONNECTION", "DATA", "DISCONNECT", "RESET", "FLOW", "ERROR"};
const char* const kVerdicts[] = {"PASS", "FAIL", "INCONC", "(PASS)", "(FAIL)", "P", "F", "I"};
const char* const kWords[] = {"check",     "that",   "the",     "IUT",     "accepts", "rejects",
                              "a",         "valid",  "invalid", "request", "with",    "parameter",
                              "value",     "and",    "answers", "in",      "time",    "after",
                              "receiving", "data",   "units",   "of",      "maximum", "size",
                              "when",      "credit", "is",      "zero"};

// N comes from the array itself, so a table can grow without other edits, though its new length
// changes the suites of existing seeds. The distribution includes both ends, hence N - 1. The
// standard fixes the numbers of mt19937 but not how a distribution maps them, so another standard
// library may give another suite for the same seed.
template <std::size_t N>
const char* pick(std::mt19937& rng, const char* const (&words)[N]) {
  return words[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

// Both ends are included, and lo must not exceed hi; callers whose range depends on a level have
// to guard that themselves.
int uniform(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

bool chance(std::mt19937& rng, double p) {
  return std::bernoulli_distribution(p)(rng);
}

// One pooled text under construction: tagged lines at a nesting depth.
struct Text {
  std::string bytes;
  int indent = 0;
  bool links = false;  // SuiteOptions::links
};

// Indents by depth times the indent, so depth 3 with indent 2 gives 6 spaces and indent 0 gives
// none. It ends lines with a bare LF; with_line_ends adds the CRs once a text is complete.
void line(Text& text, int depth, std::string_view content) {
  text.bytes.append(static_cast<std::size_t>(depth * text.indent), ' ');
  text.bytes.append(content);
  text.bytes.push_back('\n');
}

std::string sentence(std::mt19937& rng, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i > 0) s.push_back(' ');
    s += pick(rng, kWords);
  }
  return s;
}

// A count of 2 gives for instance "(seq := 12, ud := 4000)". Fields are drawn independently, so
// one may occur twice.
std::string assignments(std::mt19937& rng, int count) {
  std::string s = "(";
  for (int i = 0; i < count; ++i) {
    if (i > 0) s += ", ";
    s += pick(rng, kFields);
    s += " := ";
    s += std::to_string(uniform(rng, 0, 4095));
  }
  return s + ")";
}

// The share of statements that SuiteOptions::links makes links, beside
// the attaches and GOTOs of the profiles' own mix: about a third in all.
constexpr double kLinkShare = 0.28;

// A statement that links or holds a link's mark: an attach of a test step,
// a GOTO or a "->" to a label (the tree's latest, or one of another tree),
// or an event whose qualifier holds a "-".
std::string link_statement(std::mt19937& rng, const std::string& label_target) {
  int kind = uniform(rng, 0, 99);
  // Drawn before the kind is tested, so a missing label costs a draw even for an attach. The
  // caller's label stays empty until a line of the description has defined one; until then a
  // number from 1 to 99 stands in.
  std::string target =
      label_target.empty() ? "L" + std::to_string(uniform(rng, 1, 99)) : label_target;
  // The limits are cumulative: 40 % attaches, 25 % GOTOs, 20 % "->" jumps and 15 % events with a
  // "-" in the qualifier.
  if (kind < 40) return "+TS_" + std::to_string(uniform(rng, 1, 99));
  if (kind < 65) return "GOTO " + target;
  if (kind < 85) return "-> " + target;
  return std::string(pick(rng, kPcos)) + " ? " + pick(rng, kPdus) + " [" + pick(rng, kFields) +
         " - 1 > 0]";
}

// The shallow profile: short trees, many annotations, a static part.

std::string statement(std::mt19937& rng, const std::string& label_target) {
  int kind = uniform(rng, 0, 99);
  std::string pco = pick(rng, kPcos);
  // The limits add up, so each kind's share is the distance to the limit before it: 32 % sends, 28
  // % plain receives, 8 % qualified receives and so on. Moving one limit changes the shares on
  // both sides of it.
  if (kind < 32) return pco + " ! " + pick(rng, kAsps);
  if (kind < 60) return pco + " ? " + pick(rng, kPdus);
  if (kind < 68) return pco + " ? " + pick(rng, kAsps) + " [" + pick(rng, kFields) + " > 0]";
  if (kind < 74) return std::string("START ") + pick(rng, kTimers);
  if (kind < 80) return std::string("?TIMEOUT ") + pick(rng, kTimers);
  if (kind < 84) return std::string("CANCEL ") + pick(rng, kTimers);
  if (kind < 88) return pco + " ? OTHERWISE";
  // The marker becomes the copy number in put_numbered, so the attached name changes with each
  // copy of the test.
  if (kind < 94) return "+TS_" + std::string(pick(rng, kGroups)) + "_" + kNumber + "(L, U)";
  // The last 6 % jump to a label if one exists; otherwise they fall through to a send with two
  // assignments.
  if (!label_target.empty())
    return "[" + std::string(pick(rng, kFields)) + " > 0] -> " + label_target;
  return pco + " ! " + pick(rng, kPdus) + " " + assignments(rng, 2);
}

// A constraint name, often with actual parameters.
std::string constraint_reference(std::mt19937& rng) {
  // Half of the references are bare names like "DATAreq_17"; a quarter have two parameters and a
  // quarter add a timer, as in "DATAreq_17(seq, 42, T_Ack)".
  std::string s = std::string(pick(rng, kAsps)) + "_" + std::to_string(uniform(rng, 1, 40));
  if (chance(rng, 0.5)) {
    s += "(" + std::string(pick(rng, kFields)) + ", " + std::to_string(uniform(rng, 0, 99));
    if (chance(rng, 0.5)) s += std::string(", ") + pick(rng, kTimers);
    s += ")";
  }
  return s;
}

// The next indentation level of a behaviour tree: mostly one deeper, often an
// alternative on the same level, sometimes back to an earlier alternative.
int next_level(std::mt19937& rng, int level) {
  int step = uniform(rng, 0, 99);
  // At level 6 a draw below 50 fails this test and lands in the next one, so the deepest level
  // repeats with 80 % instead of going deeper.
  if (step < 50 && level < 6) return level + 1;
  if (step < 80) return level;
  // The max keeps the range valid at level 0, where the only result is 0 again.
  return uniform(rng, 0, std::max(level - 1, 0));
}

// One behaviour line with its label, statement, continuation lines,
// constraint, verdict and comment.
void behaviour_line(Text& t, std::mt19937& rng, int depth, int level, std::string& label) {
  // `label` is both input and output: it holds the latest label of an earlier line, and the line's
  // own label replaces it only at the end, so a statement cannot name the label of its own line.
  line(t, depth, "$BehaviourLine");
  std::string own_label;
  if (chance(rng, 0.12))
    own_label =
        "L_" + std::string(pick(rng, kGroups)).substr(0, 4) + std::to_string(uniform(rng, 1, 99));
  line(t, depth + 1, own_label.empty() ? "$LabelId" : "$LabelId " + own_label);
  // The test of t.links comes first and cuts the expression short, so with links off no draw is
  // spent on the choice and the profile's sequence stays as it was.
  std::string text =
      "$Line [" + std::to_string(level) + "] " +
      (t.links && chance(rng, kLinkShare) ? link_statement(rng, label) : statement(rng, label));
  bool continued = chance(rng, 0.1);
  // The "(" is left open at the end of the $Line, and the loop below closes it. Only lines that
  // are not continued can get assignments on the same line.
  if (continued) {
    text += " (";
  } else if (chance(rng, 0.5)) {
    text += " " + assignments(rng, uniform(rng, 1, 3));
  }
  line(t, depth + 1, text);
  if (continued) {
    int more = uniform(rng, 1, 3);
    for (int i = 0; i < more; ++i) {
      // Continuation lines get their own 6 to 14 spaces and go straight into the bytes,
      // independent of the suite's indent. With three of them the first two end in "," and the
      // last in ")".
      std::string cont(static_cast<std::size_t>(uniform(rng, 6, 14)), ' ');
      cont += std::string(pick(rng, kFields)) + " := " + std::to_string(uniform(rng, 0, 255));
      cont += i + 1 < more ? "," : ")";
      t.bytes += cont + "\n";
    }
  }
  line(t, depth + 1, chance(rng, 0.65) ? "$Cref " + constraint_reference(rng) : "$Cref");
  line(t, depth + 1,
       chance(rng, 0.25) ? "$VerdictId " + std::string(pick(rng, kVerdicts)) : "$VerdictId");
  line(t, depth + 1,
       chance(rng, 0.15) ? "$Comment " + sentence(rng, uniform(rng, 2, 7)) : "$Comment");
  line(t, depth, "$End_BehaviourLine");
  // An unlabelled line leaves the previous label in force as a target for later lines.
  if (!own_label.empty()) label = own_label;
}

void behaviour_description(Text& t, std::mt19937& rng, int depth, int lines) {
  line(t, depth, "$BehaviourDescription");
  int level = 0;
  std::string label;
  for (int i = 0; i < lines; ++i) {
    // A local tree can start only from the sixth line on. Its first line must return to level 0,
    // while `label` is kept, so a jump may name a label from the tree before.
    if (i > 4 && chance(rng, 0.02)) {
      line(t, depth + 1,
           "$Header LT_" + std::string(pick(rng, kGroups)) + "_" + kNumber + "(count: INTEGER)");
      level = 0;
    }
    behaviour_line(t, rng, depth + 1, level, label);
    level = next_level(rng, level);
  }
  line(t, depth, "$End_BehaviourDescription");
}

// Gives one to three typed parameters split by semicolons, as in "(seq: INTEGER; ud: ISAP)".
std::string parameters(std::mt19937& rng) {
  std::string s = "(";
  int count = uniform(rng, 1, 3);
  for (int i = 0; i < count; ++i) {
    if (i > 0) s += "; ";
    s += std::string(pick(rng, kFields)) + ": " + (chance(rng, 0.5) ? "INTEGER" : "ISAP");
  }
  return s + ")";
}

std::string test_case(std::mt19937& rng, const SuiteOptions& options, int index) {
  Text t{std::string(), options.indent, options.links};
  std::string group = pick(rng, kGroups);
  // The pool index tells the pooled cases apart and the marker tells their copies apart: index 5
  // in copy 2 of group DATA gives "TC_DATA_5_2". Both parts are needed for ids that do not repeat.
  std::string id = "TC_" + group + "_" + std::to_string(index) + "_" + kNumber;
  if (chance(rng, 0.3)) id += parameters(rng);
  line(t, 2, "$Begin_TestCase");
  line(t, 3, "$TestCaseId " + id);
  line(t, 3, "$TestGroupRef " + group + "/");
  line(t, 3, "$TestPurpose");
  // The count is drawn once, in the initializer. The purpose lines carry no tag and a fixed two
  // spaces.
  for (int i = uniform(rng, 1, 3); i > 0; --i) t.bytes += "  " + sentence(rng, 9) + "\n";
  if (chance(rng, 0.5)) line(t, 3, "$DefaultsRef DEF_" + group);
  if (chance(rng, 0.3)) line(t, 3, "$Comment " + sentence(rng, 5));
  behaviour_description(t, rng, 3, uniform(rng, 6, 40));
  line(t, 2, "$End_TestCase");
  return t.bytes;
}

std::string test_step(std::mt19937& rng, const SuiteOptions& options, int index) {
  Text t{std::string(), options.indent, options.links};
  std::string group = pick(rng, kGroups);
  line(t, 2, "$Begin_TestStep");
  std::string id = "$TestStepId TS_" + group + "_" + std::to_string(index) + "_" + kNumber;
  if (chance(rng, 0.25)) {
    // A parameter list over two lines: the second is a heading continuation.
    line(t, 3, id + "(lt: ISAP;");
    // The 24 spaces are fixed whatever the indent is, which keeps this line apart from the tagged
    // ones.
    t.bytes += std::string(24, ' ') + "ut: ISAP)\n";
  } else {
    line(t, 3, chance(rng, 0.5) ? id + parameters(rng) : id);
  }
  line(t, 3, "$TestStepGroupRef STEPS/" + group + "/");
  line(t, 3, "$Objective");
  t.bytes += "  " + sentence(rng, 8) + "\n";
  behaviour_description(t, rng, 3, uniform(rng, 3, 16));
  line(t, 2, "$End_TestStep");
  return t.bytes;
}

std::string declarations(std::mt19937& rng, int indent) {
  // `links` keeps its default here, since no statements are drawn for a declaration.
  Text t{std::string(), indent};
  line(t, 1, "$ASN1_TypeDcl");
  line(t, 2, std::string("$ASN1_TypeId ") + pick(rng, kAsps) + "_" + kNumber);
  line(t, 2, "$PDU_FieldDcls");
  for (int i = uniform(rng, 3, 8); i > 0; --i) {
    line(t, 3, "$PDU_FieldDcl");
    line(t, 4, std::string("$PDU_FieldId ") + pick(rng, kFields));
    line(t, 4, chance(rng, 0.5) ? "$PDU_FieldType INTEGER" : "$PDU_FieldType OCTETSTRING");
    line(t, 4, "$Comment " + sentence(rng, 4));
    line(t, 3, "$End_PDU_FieldDcl");
  }
  line(t, 2, "$End_PDU_FieldDcls");
  line(t, 1, "$End_ASN1_TypeDcl");
  return t.bytes;
}

std::string constraint(std::mt19937& rng, int indent) {
  Text t{std::string(), indent};
  // Tags that also occur in tests, which must be passed over here.
  line(t, 1, "$ASP_ConstraintDcl");
  line(t, 2, std::string("$ConsId ") + pick(rng, kAsps) + "_" + kNumber);
  line(t, 2, std::string("$ASP_Id ") + pick(rng, kAsps));
  line(t, 2, "$Line [0] " + assignments(rng, uniform(rng, 1, 4)));
  line(t, 2, "$Cref none");
  line(t, 2, "$Comment " + sentence(rng, 5));
  line(t, 1, "$End_ASP_ConstraintDcl");
  return t.bytes;
}

// The deep profile: the mix of the suites users have. Every line lies inside
// a test; trees run to level 13, as each next event of a sequence stands one
// level deeper; most annotation lines are bare.

constexpr int kDeepMaxLevel = 13;

// The next level of a deep tree: mostly one deeper, sometimes an alternative
// on the same level, else back by one to four levels. These odds give the
// level mix of users' suites (mean 7.2, 36 % at 10 to 13, 42 % above 8).
int next_deep_level(std::mt19937& rng, int level) {
  int step = uniform(rng, 0, 99);
  // At level 13 the draws below 80 fall to the next test, so the level then stays with 94 % and
  // otherwise drops.
  if (step < 80 && level < kDeepMaxLevel) return level + 1;
  if (step < 94) return level;
  // Without this return, level 0 would ask for a number between 0 and -1, which the distribution
  // does not allow.
  if (level == 0) return 0;
  // From level 6 this gives 2 to 5, from level 2 only 0 or 1.
  return uniform(rng, std::max(level - 4, 0), level - 1);
}

std::string deep_statement(std::mt19937& rng, const std::string& label_target) {
  int kind = uniform(rng, 0, 99);
  std::string pco = pick(rng, kPcos);
  // One draw settles both the kind and the direction: below 36 a send, from 36 to 71 a receive,
  // each with one assignment.
  if (kind < 72) {
    std::string event = pco + (kind < 36 ? " ! " : " ? ") + pick(rng, kPdus);
    return event + " " + assignments(rng, 1);
  }
  if (kind < 78) return std::string("START ") + pick(rng, kTimers);
  if (kind < 84) return std::string("?TIMEOUT ") + pick(rng, kTimers);
  if (kind < 88) return pco + " ? OTHERWISE";
  if (kind < 94) return "+TS_" + std::to_string(uniform(rng, 1, 99));
  // Without a label yet, these last 6 % become a send of an ASP, so the share of jumps depends on
  // how early a label turns up.
  if (!label_target.empty()) return "-> " + label_target;
  return pco + " ! " + pick(rng, kAsps);
}

void deep_behaviour_line(Text& t, std::mt19937& rng, int depth, int level, std::string& label) {
  line(t, depth, "$BehaviourLine");
  std::string own_label;
  // Labels are rarer than in the shallow profile, about one line in thirty, and the numbers may
  // repeat within a tree.
  if (chance(rng, 0.033)) own_label = "L" + std::to_string(uniform(rng, 1, 99));
  line(t, depth + 1, own_label.empty() ? "$LabelId" : "$LabelId " + own_label);
  std::string text = "$Line [" + std::to_string(level) + "] " +
                     (t.links && chance(rng, kLinkShare) ? link_statement(rng, label)
                                                         : deep_statement(rng, label));
  bool continued = chance(rng, 0.065);
  line(t, depth + 1, continued ? text + " (" : text);
  // A deep statement continues over exactly one line, which therefore closes the parenthesis at
  // once.
  if (continued) {
    t.bytes += std::string(static_cast<std::size_t>(uniform(rng, 4, 8)), ' ') + pick(rng, kFields) +
               " := " + std::to_string(uniform(rng, 0, 255)) + ")\n";
  }
  // Built in full before the draw that decides on its use, as in "DT_seq12(40)". The draws are
  // spent even when the line ends up as a bare $Cref, so moving this into the condition would
  // change the suites of existing seeds.
  std::string cref = std::string(pick(rng, kPdus)) + "_" + pick(rng, kFields) +
                     std::to_string(uniform(rng, 1, 40));
  if (chance(rng, 0.5)) cref += "(" + std::to_string(uniform(rng, 0, 99)) + ")";
  line(t, depth + 1, chance(rng, 0.53) ? "$Cref " + cref : "$Cref");
  line(t, depth + 1,
       chance(rng, 0.33) ? "$VerdictId " + std::string(pick(rng, kVerdicts)) : "$VerdictId");
  line(t, depth + 1,
       chance(rng, 0.18) ? "$Comment " + sentence(rng, uniform(rng, 2, 5)) : "$Comment");
  line(t, depth, "$End_BehaviourLine");
  if (!own_label.empty()) label = own_label;
}

void deep_behaviour_description(Text& t, std::mt19937& rng, int depth) {
  line(t, depth, "$BehaviourDescription");
  int level = 0;
  std::string label;
  // The length is drawn once, 10 to 34 lines, all in one tree, with no local tree headers in
  // between.
  for (int i = uniform(rng, 10, 34); i > 0; --i) {
    deep_behaviour_line(t, rng, depth + 1, level, label);
    level = next_deep_level(rng, level);
  }
  line(t, depth, "$End_BehaviourDescription");
}

// A test case (or, with `step`, a test step) of the deep profile.
std::string deep_test(std::mt19937& rng, const SuiteOptions& options, int index, bool step) {
  Text t{std::string(), options.indent, options.links};
  std::string group = pick(rng, kGroups);
  // Cases and steps share one running index, so the pool holds TC0, TC1, TC2, TS3, TC4 and so on,
  // each followed by the marker.
  std::string id = (step ? "TS" : "TC") + std::to_string(index) + "_" + kNumber;
  line(t, 2, step ? "$Begin_TestStep" : "$Begin_TestCase");
  line(t, 3, (step ? "$TestStepId " : "$TestCaseId ") + id);
  line(t, 3, (step ? "$TestStepGroupRef " : "$TestGroupRef ") + group + "/");
  line(t, 3, step ? "$Objective" : "$TestPurpose");
  t.bytes += "  " + sentence(rng, 4) + "\n";
  line(t, 3, "$DefaultsRef DEF_" + group);
  if (chance(rng, 0.8)) line(t, 3, "$Comment " + sentence(rng, 2));
  deep_behaviour_description(t, rng, 3);
  line(t, 2, step ? "$End_TestStep" : "$End_TestCase");
  return t.bytes;
}

struct Writer {
  std::FILE* out = nullptr;  // null: everything stays in `bytes`
  std::string bytes;
  bool crlf = false;
  bool failed = false;
  // Counts all bytes put so far, flushed or not. The section limits are compared with it, as
  // `bytes` is emptied by each flush to a stream.
  std::uint64_t written = 0;
};

void flush(Writer& w) {
  // Returning without clearing is what keeps the whole suite in `bytes` when there is no stream.
  if (w.out == nullptr || w.bytes.empty()) return;
  // A short write sets the flag for good, but the bytes are dropped and the run goes on;
  // write_suite reports the failure at the end.
  if (std::fwrite(w.bytes.data(), 1, w.bytes.size(), w.out) != w.bytes.size()) w.failed = true;
  w.bytes.clear();
}

void put(Writer& w, std::string_view s) {
  w.bytes.append(s);
  w.written += s.size();
  // Collects about 1 MiB per fwrite instead of one call for each small piece.
  if (w.bytes.size() >= (1u << 20)) flush(w);
}

// A pooled text with its markers replaced by `number`.
void put_numbered(Writer& w, std::string_view text, const std::string& number) {
  for (;;) {
    std::size_t mark = text.find(kNumber);
    // With no marker left, `mark` is npos and substr gives the whole rest, so the tail is written
    // before the return. "a", marker, "b" with number 7 is put as "a", "7", "b". Every marker in
    // one text gets the same number.
    put(w, text.substr(0, mark));
    if (mark == std::string_view::npos) return;
    put(w, number);
    text.remove_prefix(mark + 1);
  }
}

std::string with_line_ends(std::string text, bool crlf) {
  if (!crlf) return text;
  std::string out;
  // One spare byte per 16 covers the added CRs when lines average at least 16 bytes; with shorter
  // lines the string just grows.
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// The byte sums are taken after the line ends are converted, so they weigh cases against steps as
// they will be written, apart from the markers.
struct Pool {
  std::vector<std::string> cases, steps, declarations, constraints;
  std::uint64_t case_bytes = 0, step_bytes = 0;
};

Pool make_pool(const SuiteOptions& options) {
  std::mt19937 rng(options.seed);
  Pool pool;
  bool deep = options.profile == Profile::deep;
  for (std::size_t i = 0; i < (deep ? kDeepPoolTests : kPoolTests); ++i) {
    // Three test cases to one test step, as in suites with a step library.
    bool step = i % 4 == 3;
    std::string text = deep   ? deep_test(rng, options, int(i), step)
                       : step ? test_step(rng, options, int(i))
                              : test_case(rng, options, int(i));
    (step ? pool.steps : pool.cases).push_back(with_line_ends(std::move(text), options.crlf));
    (step ? pool.step_bytes : pool.case_bytes) += (step ? pool.steps : pool.cases).back().size();
  }
  // A deep pool has no declarations or constraints. put_static_part takes a remainder by their
  // counts, so it must be called only with a shallow pool.
  if (deep) return pool;
  for (std::size_t i = 0; i < kPoolBlocks; ++i) {
    pool.declarations.push_back(with_line_ends(declarations(rng, options.indent), options.crlf));
    pool.constraints.push_back(with_line_ends(constraint(rng, options.indent), options.crlf));
  }
  return pool;
}

void put_line(Writer& w, std::string_view text) {
  put(w, text);
  put(w, w.crlf ? "\r\n" : "\n");
}

// Overview, declarations and constraints: about `budget` bytes of lines the
// scanner passes over, including an index that names test ids.
void put_static_part(Writer& w, const Pool& pool, std::uint64_t budget) {
  put_line(w, "$Suite");
  put_line(w, "$SuiteId BENCH_Suite");
  put_line(w, "$SuiteOverviewProforma");
  put_line(w, "$TestCaseIndex");
  for (std::size_t i = 0; i < pool.cases.size(); ++i) {
    put_line(w, "  $TestCaseId TC_INDEX_" + std::to_string(i));
  }
  put_line(w, "$End_TestCaseIndex");
  put_line(w, "$End_SuiteOverviewProforma");
  // Measured from here, so the overview and index above come on top of the budget. With a budget
  // of 1,000,000, declarations run for about 500,000 bytes.
  std::uint64_t half = w.written + budget / 2;
  put_line(w, "$Declarations");
  for (std::uint64_t n = 0; w.written < half; ++n) {
    // The number is the running n, not the round through the pool, so each written block has its
    // own.
    put_numbered(w, pool.declarations[n % pool.declarations.size()], std::to_string(n));
  }
  put_line(w, "$End_Declarations");
  // An absolute position: whatever the last declaration wrote past `half` is taken off the
  // constraints.
  std::uint64_t end = half + budget / 2;
  put_line(w, "$ConstraintsPart");
  for (std::uint64_t n = 0; w.written < end; ++n) {
    put_numbered(w, pool.constraints[n % pool.constraints.size()], std::to_string(n));
  }
  put_line(w, "$End_ConstraintsPart");
}

// Test cases up to `cases_end` bytes, then test steps up to `end`.
void put_dynamic_part(Writer& w, const Pool& pool, std::uint64_t cases_end, std::uint64_t end) {
  // Both limits are positions in w.written, not lengths. A section ends with the first test that
  // reaches its limit, so it can overrun by part of one test.
  put_line(w, "$DynamicPart");
  put_line(w, "$TestCases");
  put_line(w, "  $TestGroup");
  put_line(w, "  $TestGroupId BENCH/");
  for (std::uint64_t n = 0; w.written < cases_end; ++n) {
    // The quotient is the round through the pool: with 288 cases, n = 287 still gets 0 and n = 288
    // is the first case again with 1.
    put_numbered(w, pool.cases[n % pool.cases.size()], std::to_string(n / pool.cases.size()));
  }
  put_line(w, "  $End_TestGroup");
  put_line(w, "$End_TestCases");
  put_line(w, "$TestStepLibrary");
  for (std::uint64_t n = 0; w.written < end; ++n) {
    put_numbered(w, pool.steps[n % pool.steps.size()], std::to_string(n / pool.steps.size()));
  }
  put_line(w, "$End_TestStepLibrary");
  put_line(w, "$End_DynamicPart");
  put_line(w, "$End_Suite");
}

// The deep profile's only lines outside a test: the frame around them.
void put_deep_frame_start(Writer& w) {
  put_line(w, "$Suite");
  put_line(w, "$SuiteId DEEP_Suite");
}

void put_suite(Writer& w, const SuiteOptions& options) {
  Pool pool = make_pool(options);
  if (options.profile == Profile::deep) {
    put_deep_frame_start(w);
  } else {
    std::uint64_t static_budget = static_cast<std::uint64_t>(double(options.size) * kStaticShare);
    put_static_part(w, pool, static_budget);
  }
  // Guards the unsigned subtraction: if the opening lines already exceed the size, the result is 0
  // and the suite has its frame but no tests.
  std::uint64_t dynamic = options.size > w.written ? options.size - w.written : 0;
  // Test cases and steps in the proportion of the pool.
  double case_share = double(pool.case_bytes) / double(pool.case_bytes + pool.step_bytes);
  // With 9,000,000 bytes left and a case share of 0.8, cases end 7,200,000 bytes from here and
  // steps fill the rest up to options.size. The closing tags come after that.
  std::uint64_t cases_end = w.written + static_cast<std::uint64_t>(double(dynamic) * case_share);
  put_dynamic_part(w, pool, cases_end, options.size);
  // put flushes only full buffers, so the last part would otherwise never reach the stream.
  flush(w);
}

}  // namespace

// `name` must not be null, and `profile` is left as it was when the name is unknown.
bool parse_profile(const char* name, Profile& profile) {
  std::string_view n = name;
  if (n == "deep") {
    profile = Profile::deep;
  } else if (n == "shallow") {
    profile = Profile::shallow;
  } else {
    return false;
  }
  return true;
}

const char* profile_name(Profile profile) {
  return profile == Profile::deep ? "deep" : "shallow";
}

// `out` must not be null, because a null stream makes the Writer keep everything in memory. The
// stream stays open for the caller.
bool write_suite(std::FILE* out, const SuiteOptions& options) {
  Writer w;
  w.out = out;
  w.crlf = options.crlf;
  put_suite(w, options);
  // The stream has a buffer of its own, so an error such as a full disk may show only in fflush.
  return !w.failed && std::fflush(out) == 0;
}

std::string make_suite(const SuiteOptions& options) {
  Writer w;
  w.crlf = options.crlf;
  // The extra 64 KiB leave room for the last test and the closing tags beyond the size, to avoid a
  // late reallocation.
  w.bytes.reserve(options.size + (1u << 16));
  put_suite(w, options);
  // A member of a local object is not moved implicitly; without std::move the whole suite would be
  // copied.
  return std::move(w.bytes);
}

}  // namespace kestrafon_bench
