// The kernels a test can run here: the vector ones where the processor has them (and
// NARROWBY_FORCE_PLAIN does not turn them off), and always the plain ones.
#pragma once

#include <vector>

#include "core/vector_kernels.h"

namespace narrowby::test {

inline std::vector<Kernels> kernelsHere() {
    if (processKernels() == Kernels::Vector)
        return {Kernels::Vector, Kernels::Plain};
    return {Kernels::Plain};
}

inline const char* kernelsName(Kernels kernels) {
    return kernels == Kernels::Vector ? "vector kernels" : "plain kernels";
}

}  // namespace narrowby::test
