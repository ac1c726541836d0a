#pragma once
// Keeps the password out of core files: a crashing client writes none, as password managers
// do, unless whoever debugs it asks for them with OMBRIX_CORE_DUMPS=1.

namespace ombrix::platform {

// The environment variable that keeps core dumps on (value "1").
inline constexpr const char* kCoreDumpsVariable = "OMBRIX_CORE_DUMPS";

// Sets the core file limit to 0 and marks the process not dumpable (which also keeps other
// processes of the same user from reading its memory through ptrace or /proc), unless
// kCoreDumpsVariable is "1". AddressSanitizer builds stay dumpable: their leak checker traces
// the process at its end. False when the system refused either step.
bool DisableCoreDumpsUnlessAsked();

}  // namespace ombrix::platform
