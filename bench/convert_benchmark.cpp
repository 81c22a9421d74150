// The conversion alone, without the kernel: a generated suite held in memory,
// read in the tool's blocks and formatted into a listing that is dropped.
#include <map>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "suite_generator.h"
#include "text_conversion.h"

namespace {

// A 20 MB suite of each profile with either line end, made on first use.
const std::string& suite(kestrafon_bench::Profile profile, bool crlf) {
  static std::map<std::pair<kestrafon_bench::Profile, bool>, std::string> suites;
  std::string& bytes = suites[{profile, crlf}];
  if (bytes.empty()) {
    kestrafon_bench::SuiteOptions options;
    options.profile = profile;
    options.size = 20 * 1000 * 1000;
    options.crlf = crlf;
    bytes = kestrafon_bench::make_suite(options);
  }
  return bytes;
}

// Argument "deep": 1 the deep profile, 0 the shallow one; "crlf": 0 LF line
// ends, 1 CR LF.
void BM_convert_dynamic_part(benchmark::State& state) {
  const std::string& input = suite(
      state.range(0) != 0 ? kestrafon_bench::Profile::deep : kestrafon_bench::Profile::shallow,
      state.range(1) != 0);
  for (auto _ : state) {
    kestrafon::MemoryOptions options;
    options.keep_bytes = false;
    kestrafon::Conversion conversion = kestrafon::convert_in_memory(input, options);
    benchmark::DoNotOptimize(conversion.result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_convert_dynamic_part)
    ->ArgNames({"deep", "crlf"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
