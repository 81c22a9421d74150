// kestrafon_gen_suite: writes a large, realistic TTCN-MP suite.
//   kestrafon_gen_suite [--profile deep|shallow] [--seed N] [--indent N] [--crlf] [--links] [--mix]
//                       [--follow-rules] [--plant-faults] SIZE_MB OUTPUT
// --mix also prints the realised line mix of the written suite.
// --follow-rules writes a suite in the profile's shape that breaks no rule
// of kestrafon-check (checked_suite.h); --plant-faults adds each rule's
// fault once and prints "LINE:COLUMN RULE" for each.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "checked_suite.h"
#include "suite_generator.h"
#include "suite_mix.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: kestrafon_gen_suite [--profile deep|shallow] [--seed N] [--indent N] "
               "[--crlf] [--links] [--mix] [--follow-rules] [--plant-faults] SIZE_MB OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kestrafon_bench::SuiteOptions options;
  bool mix = false;
  bool follow_rules = false;
  bool plant_faults = false;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--crlf") == 0) {
      options.crlf = true;
    } else if (std::strcmp(argv[i], "--links") == 0) {
      options.links = true;
    } else if (std::strcmp(argv[i], "--mix") == 0) {
      mix = true;
    } else if (std::strcmp(argv[i], "--follow-rules") == 0) {
      follow_rules = true;
    } else if (std::strcmp(argv[i], "--plant-faults") == 0) {
      follow_rules = true;
      plant_faults = true;
    } else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc) {
      if (!kestrafon_bench::parse_profile(argv[++i], options.profile)) return usage();
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      options.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--indent") == 0 && i + 1 < argc) {
      options.indent = std::atoi(argv[++i]);
    } else {
      return usage();
    }
  }
  if (argc - i != 2) return usage();
  double megabytes = std::strtod(argv[i], nullptr);
  if (megabytes <= 0) return usage();
  options.size = static_cast<std::uint64_t>(megabytes * 1000 * 1000);
  std::FILE* out = std::fopen(argv[i + 1], "wb");
  if (out == nullptr) {
    std::perror(argv[i + 1]);
    return 1;
  }
  bool ok = true;
  if (follow_rules) {
    kestrafon_bench::CheckedSuite suite =
        kestrafon_bench::make_checked_suite(options, plant_faults);
    ok = std::fwrite(suite.text.data(), 1, suite.text.size(), out) == suite.text.size();
    for (const kestrafon_bench::PlantedFault& fault : suite.faults) {
      std::printf("%lld:%llu %s\n", static_cast<long long>(fault.line),
                  static_cast<unsigned long long>(fault.column), fault.rule.c_str());
    }
  } else if (mix) {
    // Held in memory once to be counted as well as written.
    std::string suite = kestrafon_bench::make_suite(options);
    ok = std::fwrite(suite.data(), 1, suite.size(), out) == suite.size();
    std::printf("%s profile, %zu bytes:\n%s", kestrafon_bench::profile_name(options.profile),
                suite.size(),
                kestrafon_bench::describe_mix(kestrafon_bench::measure_mix(suite)).c_str());
  } else {
    ok = kestrafon_bench::write_suite(out, options);
  }
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::perror(argv[i + 1]);
    return 1;
  }
  return 0;
}
