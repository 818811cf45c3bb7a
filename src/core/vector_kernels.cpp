#include "core/vector_kernels.h"

namespace narrowby {

bool hasAvx2() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

}  // namespace narrowby
