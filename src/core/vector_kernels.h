// Whether the fast scans run their vector kernels (AVX2) or their plain twins. Every kernel has
// both, and the two give the same answers: a machine without AVX2 runs only the plain ones, so the
// tests run both (NARROWBY_FORCE_PLAIN, and FilterTuning for one filter).
#pragma once

namespace narrowby {

enum class Kernels { Vector, Plain };

// The kernels this process runs: the vector ones where the processor has AVX2, unless the
// environment variable NARROWBY_FORCE_PLAIN is 1, which asks for the plain ones alone. Read once.
Kernels processKernels();

}  // namespace narrowby
