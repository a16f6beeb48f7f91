// The split of the time left until a deadline into whole-millisecond waits.
#include "wait_split.h"

namespace comm {

uint32_t NextWaitMs(uint64_t leftUs, uint32_t sliceMs) {
    const uint64_t wholeMs = leftUs / 1000;
    const uint64_t partUs = leftUs % 1000;
    if (leftUs > (WaitTailMs + 1) * 1000)
        return static_cast<uint32_t>(wholeMs - WaitTailMs < sliceMs ? wholeMs - WaitTailMs : sliceMs);
    // The last wait: rounded up unless that ends too late, else the whole
    // milliseconds (possibly none) and the rest polled.
    const bool roundUp = partUs != 0 && 1000 - partUs <= MaxWaitLateUs;
    return static_cast<uint32_t>(wholeMs + (roundUp ? 1 : 0));
}

} // namespace comm
