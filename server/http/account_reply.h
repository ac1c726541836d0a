#pragma once
// The reply text of the identity check, before conversion to GBK.
//
// Accepted: "0000" "0" <update> <expired> <validity> "#Y" <balance> "#" <online> "#" <tier> "#"
//           <group> "#" <service> "#"; an account without service shows tier and group as "-1"
//           and an empty service name.
// Rejected (unknown user or wrong password): "0000100". Disabled: "0000200".

#include "server/storage/records.h"

#include <string>

namespace ombrix::server {

std::string AcceptedReply(const Account& account, bool updateAvailable, bool expired);
std::string RejectedReply();
std::string DisabledReply();

}  // namespace ombrix::server
