/*
 * Settles the kernel choice on the first call, thread-safely, and keeps it, so changing the
 * environment variable later has no effect.
 */
#include "core/vector_kernels.h"

#include <cstdlib>
#include <string_view>

namespace narrowby {

Kernels processKernels() {
    static const Kernels kernels = [] {
        const char* forcePlain = std::getenv("NARROWBY_FORCE_PLAIN");
        if (forcePlain != nullptr && std::string_view(forcePlain) == "1")
            return Kernels::Plain;
        return __builtin_cpu_supports("avx2") ? Kernels::Vector : Kernels::Plain;
    }();
    return kernels;
}

}  // namespace narrowby
