// The asan build instruments every object for coverage (so that the fuzz
// targets see it); g++ emits calls libFuzzer's runtime does not all define.
// These do nothing and are weak: an ordinary executable links them, a fuzz
// target's adapter replaces them.
extern "C" {
__attribute__((weak)) void __sanitizer_cov_trace_pc() {}
__attribute__((weak)) void __sanitizer_cov_trace_cmpf(float, float) {}
__attribute__((weak)) void __sanitizer_cov_trace_cmpd(double, double) {}
}
