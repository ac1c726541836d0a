#pragma once
// The one spelling of an account name under which it is stored and looked up, so that names a
// reader cannot tell apart ("Demo", "demo ", "de<zero-width space>mo", decomposed "é") are one
// account.

#include <string>
#include <string_view>

namespace ombrix::server {

// Trims white space at both ends, drops invisible (default-ignorable) characters, and case-folds
// in Unicode NFC. Text that is not valid UTF-8 comes back unchanged (the name rules refuse it).
std::string NormaliseAccountName(std::string_view name);

}  // namespace ombrix::server
