#pragma once
// A load or store that failed inside a benchmark would be timed as if it had worked: the benchmark
// stops with the reason instead.

#include <cstdio>
#include <cstdlib>

#include "core/Error.h"

namespace kiboro::bench {

inline void Require(const core::MaybeError& error) {
    if (!error) return;
    std::fprintf(stderr, "benchmark stopped: %s\n", error->reason.c_str());
    std::exit(1);
}

}  // namespace kiboro::bench
