// Whether the fast scans use the processor's vector instructions (AVX2) or their plain twins; the
// two give the same answers.
#pragma once

namespace narrowby {

// Whether the processor has AVX2, which the fast scans use where it is at hand.
bool hasAvx2();

}  // namespace narrowby
