// Inlining hints for the walk over the suite, whose per-line step must be
// inlined into its loop and whose rare steps must stay out of it.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define KESTRAFON_ALWAYS_INLINE inline __attribute__((always_inline))
#define KESTRAFON_NOINLINE __attribute__((noinline))
#else
#define KESTRAFON_ALWAYS_INLINE inline
#define KESTRAFON_NOINLINE
#endif
