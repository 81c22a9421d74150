// kestrafon_hostile_suite KIND OUTPUT: writes a suite built to cost
// kestrafon-html as much as its kind can, or its random twin of the same
// size (KIND with "-random"), for bench/run-bench --hostile.
//
//   arrows          one statement of 160,000 "->" (320 KB)
//   arrows-goto     one statement of 40,000 "-> L " and then 40,000 "G", L defined
//   arrows-cont     the arrows of "arrows" as one continuation line
//   steps           80,000 test steps whose names std::hash maps to one value,
//                   attached 20,000 times from one test case
//   case-ids        40,000 test cases whose section ids std::hash maps to one value
//   findings        one test case of 50,000 attaches of an undefined test step and
//                   50,000 GOTOs to an undefined label: 100,000 findings (its
//                   twin defines both, and has none)
//   label-line N    one label of N MiB, and a GOTO to it
//   heading-line N  one test step heading of N MiB, and an attach to it
//
// The twin of a kind has the same lines with the marks and names drawn at
// random from the same bytes, so that only what the bytes are differs.
// The names that collide are made from the hash of libstdc++ (64-bit
// MurmurHash2 with its seed), which the program checks against
// std::hash<std::string_view> before it writes them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
constexpr std::uint64_t kSeed = 0xc70f6907ULL;

std::uint64_t shift_mix(std::uint64_t v) {
  return v ^ (v >> 47);
}

// The inverse of kMul modulo 2^64, by Newton's steps.
std::uint64_t inverse(std::uint64_t a) {
  std::uint64_t x = a;
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}

std::uint64_t load(const char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

void store(char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A block as the hash mixes it in, and back.
std::uint64_t mix(std::uint64_t block) {
  return shift_mix(block * kMul) * kMul;
}

std::uint64_t unmix(std::uint64_t mixed) {
  static const std::uint64_t kInverse = inverse(kMul);
  return shift_mix(mixed * kInverse) * kInverse;  // shift_mix by 47 is its own inverse
}

// The hash state after the whole 8-byte blocks of `s` (its length counted).
std::uint64_t state_after(std::string_view s, std::size_t total_length) {
  std::uint64_t h = kSeed ^ (total_length * kMul);
  for (std::size_t at = 0; at + 8 <= s.size(); at += 8) h = (h ^ mix(load(s.data() + at))) * kMul;
  return h;
}

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

const char kAlnum[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

std::string random_alnum(std::mt19937_64& random, std::size_t size) {
  std::string s(size, 'x');
  for (char& c : s) c = kAlnum[random() % 63];
  return s;
}

// 2^pairs names of letters, digits and '_' that std::hash maps to one value
// when `prefix` (a whole block, the part of the hashed text before the
// name's rest) stands in front: the hash folds its state with each 8-byte
// block, so two 16-byte pieces from one state to one state (the second
// block of one solved for the other) can be put in either order; `pairs`
// such choices in a row give 2^pairs names of one hash.
std::vector<std::string> colliding_rests(std::mt19937_64& random, const std::string& prefix,
                                         int pairs, std::size_t count) {
  std::size_t total = prefix.size() + 16 * static_cast<std::size_t>(pairs);
  std::uint64_t h = state_after(prefix, total);
  std::vector<std::pair<std::string, std::string>> choices;
  while (choices.size() < static_cast<std::size_t>(pairs)) {
    std::string a = random_alnum(random, 16);
    std::string b = random_alnum(random, 8);
    std::uint64_t sa = (h ^ mix(load(a.data()))) * kMul;
    std::uint64_t sb = (h ^ mix(load(b.data()))) * kMul;
    std::uint64_t wanted = sa ^ sb ^ mix(load(a.data() + 8));  // mix of b's second block
    std::string second(8, 'x');
    store(&second[0], unmix(wanted));
    bool fits = true;
    for (char c : second) fits = fits && is_alnum(c);
    if (!fits || b + second == a) continue;
    choices.emplace_back(a, b + second);
    h = (sa ^ mix(load(a.data() + 8))) * kMul;
  }
  std::vector<std::string> rests;
  for (std::size_t n = 0; n < count && n < (std::size_t{1} << pairs); ++n) {
    std::string rest;
    for (int i = 0; i < pairs; ++i) {
      rest += ((n >> i) & 1) != 0 ? choices[static_cast<std::size_t>(i)].second
                                  : choices[static_cast<std::size_t>(i)].first;
    }
    rests.push_back(rest);
  }
  return rests;
}

bool all_hash_alike(const std::vector<std::string>& texts) {
  std::hash<std::string_view> hash;
  for (const std::string& t : texts) {
    if (hash(t) != hash(texts.front())) return false;
  }
  return true;
}

std::string head() {
  return "$Suite\n$SuiteId Hostile\n$DynamicPart\n";
}

std::string tail() {
  return "$End_DynamicPart\n$End_Suite\n";
}

std::string statement(const std::string& label, const std::string& text) {
  return "$BehaviourLine\n$LabelId " + label + "\n$Line [0] " + text + "\n$End_BehaviourLine\n";
}

// The bytes of `text` with each mark byte of it, and each name byte, at
// random from the same set: the twin's line.
std::string scrambled(std::mt19937_64& random, const std::string& text) {
  std::string out = text;
  const char pool[] = "abcdefgxyzLG -> ";
  for (char& c : out) c = pool[random() % 16];
  return out;
}

std::string marks_suite(const std::string& kind, bool twin, std::mt19937_64& random) {
  std::string line;
  if (kind == "arrows" || kind == "arrows-cont") {
    for (int i = 0; i < 160000; ++i) line += "->";
  } else {
    for (int i = 0; i < 40000; ++i) line += "-> L ";
    line += std::string(40000, 'G');
  }
  if (twin) line = scrambled(random, line);
  std::string rows = statement("L", "x");
  if (kind == "arrows-cont") {
    rows += "$BehaviourLine\n$LabelId\n$Line [0] y\n" + line + "\n$End_BehaviourLine\n";
  } else {
    rows += statement("", line);
  }
  return head() + "$Begin_TestCase\n$TestCaseId TC\n" + rows + "$End_TestCase\n" + tail();
}

std::string steps_suite(bool twin, std::mt19937_64& random) {
  // One block of the name, then 17 pairs: 131,072 names of 280 bytes.
  std::vector<std::string> names = colliding_rests(random, "TS_STEP_", 17, 80000);
  for (std::string& name : names) name = "TS_STEP_" + name;
  if (!all_hash_alike(names)) {
    std::cerr << "kestrafon_hostile_suite: std::hash is not the hash these names were made for\n";
    std::exit(1);
  }
  if (twin) {
    for (std::string& name : names) name = "TS_STEP_" + random_alnum(random, name.size() - 8);
  }
  std::string out = head() + "$Begin_TestCase\n$TestCaseId TC_ATTACHES\n";
  for (std::size_t i = 0; i < 20000; ++i) out += statement("", "+" + names[i * 4 % names.size()]);
  out += "$End_TestCase\n";
  for (const std::string& name : names) {
    out +=
        "$Begin_TestStep\n$TestStepId " + name + "\n" + statement("", "L ! X") + "$End_TestStep\n";
  }
  return out + tail();
}

std::string case_ids_suite(bool twin, std::mt19937_64& random) {
  // "case-" and three bytes of the name are the first block, then 16 pairs.
  std::vector<std::string> rests = colliding_rests(random, "case-TC_", 16, 40000);
  std::vector<std::string> ids;
  for (const std::string& rest : rests) ids.push_back("case-TC_" + rest);
  if (!all_hash_alike(ids)) {
    std::cerr << "kestrafon_hostile_suite: std::hash is not the hash these ids were made for\n";
    std::exit(1);
  }
  std::string out = head();
  for (const std::string& rest : rests) {
    std::string name = "TC_" + (twin ? random_alnum(random, rest.size()) : rest);
    out +=
        "$Begin_TestCase\n$TestCaseId " + name + "\n" + statement("", "L ! X") + "$End_TestCase\n";
  }
  return out + tail();
}

std::string long_name_suite(const std::string& kind, std::size_t mib) {
  std::string name = "N" + std::string(mib * 1024 * 1024 - 1, 'n');
  if (kind == "label-line") {
    return head() + "$Begin_TestCase\n$TestCaseId TC\n" + statement(name, "x") +
           statement("", "GOTO N") + "$End_TestCase\n" + tail();
  }
  return head() + "$Begin_TestCase\n$TestCaseId TC\n" + statement("", "+N") +
         "$End_TestCase\n$Begin_TestStep\n$TestStepId " + name + "\n" + statement("", "x") +
         "$End_TestStep\n" + tail();
}

// 100,000 rows that each break a rule, or (the twin) the same rows with
// what they name defined, a row and a test step longer.
std::string findings_suite(bool twin) {
  std::string rows = statement(twin ? "L_X" : "L_Y", "x");
  for (int i = 0; i < 50000; ++i) rows += statement("", "+TS_X") + statement("", "-> L_X");
  std::string step = "$Begin_TestStep\n$TestStepId " + std::string(twin ? "TS_X" : "TS_Y") + "\n" +
                     statement("", "x") + "$End_TestStep\n";
  return head() + "$Begin_TestCase\n$TestCaseId TC\n" + rows + "$End_TestCase\n" + step + tail();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: kestrafon_hostile_suite KIND[-random] [MIB] OUTPUT\n";
    return 2;
  }
  std::string kind = argv[1];
  bool twin = kind.size() > 7 && kind.compare(kind.size() - 7, 7, "-random") == 0;
  if (twin) kind.resize(kind.size() - 7);
  std::mt19937_64 random(20261225);
  std::string suite;
  if (kind == "arrows" || kind == "arrows-goto" || kind == "arrows-cont") {
    suite = marks_suite(kind, twin, random);
  } else if (kind == "steps") {
    suite = steps_suite(twin, random);
  } else if (kind == "case-ids") {
    suite = case_ids_suite(twin, random);
  } else if (kind == "findings") {
    suite = findings_suite(twin);
  } else if ((kind == "label-line" || kind == "heading-line") && argc == 4) {
    suite = long_name_suite(kind, static_cast<std::size_t>(std::atoi(argv[2])));
  } else {
    std::cerr << "kestrafon_hostile_suite: unknown kind " << argv[1] << "\n";
    return 2;
  }
  std::ofstream out(argv[argc - 1], std::ios::binary);
  out << suite;
  return out ? 0 : 1;
}
