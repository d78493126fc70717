// Loops over rows written for the compiler to vectorise: on x86-64 built
// for 512-bit and 256-bit vectors as well as the baseline, and picked at
// load time. Not under ThreadSanitizer, whose runtime is not up yet when
// the clones' resolvers run at load.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define BRV_VECTOR_LOOP __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define BRV_VECTOR_LOOP
#endif
