// The conversion alone, without the kernel: a generated suite held in memory,
// read in the tool's blocks and formatted into a listing that is dropped.
#include <string>

#include <benchmark/benchmark.h>

#include "suite_generator.h"
#include "text_conversion.h"

namespace {

const std::string& suite(bool crlf) {
  static const std::string lf = [] {
    kestrafon_bench::SuiteOptions options;
    options.size = 20 * 1000 * 1000;
    return kestrafon_bench::make_suite(options);
  }();
  static const std::string cr_lf = [] {
    kestrafon_bench::SuiteOptions options;
    options.size = 20 * 1000 * 1000;
    options.crlf = true;
    return kestrafon_bench::make_suite(options);
  }();
  return crlf ? cr_lf : lf;
}

// Argument 0: LF line ends; 1: CR LF.
void BM_convert_dynamic_part(benchmark::State& state) {
  const std::string& input = suite(state.range(0) != 0);
  for (auto _ : state) {
    kestrafon::MemoryOptions options;
    options.keep_bytes = false;
    kestrafon::Conversion conversion = kestrafon::convert_in_memory(input, options);
    benchmark::DoNotOptimize(conversion.result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_convert_dynamic_part)->ArgName("crlf")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
