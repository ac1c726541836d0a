#pragma once
// The process-wide sequence number of echo requests: 0 when the program starts, one number per
// request built, 65535 followed by 0.

#include <cstdint>

namespace ombrix::net {

// The number for the next request; advances the counter.
std::uint16_t TakeEchoSequence();

// Sets the number the next request takes (for tests of the wrap).
void SetNextEchoSequence(std::uint16_t next);

}  // namespace ombrix::net
