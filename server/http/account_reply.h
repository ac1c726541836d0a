#pragma once
// The reply text of the identity check, before conversion to GBK.
//
// Accepted: "0000" "0" <update> <expired> <validity> "#Y" <balance> "#" <online> "#" <tier> "#"
//           <group> "#" <service> "#" [<offered version> "#"]; an account without service shows
//           tier and group as "-1" and an empty service name. The version of the release stands
//           after the service name when an update is offered (the update flag is "1").
// Rejected (unknown user or wrong password): "0000100". Disabled: "0000200".

#include "server/storage/records.h"

#include <string>
#include <string_view>

namespace ombrix::server {

// offeredVersion: the release offered to this client; empty when none is.
std::string AcceptedReply(const Account& account, std::string_view offeredVersion, bool expired);
std::string RejectedReply();
std::string DisabledReply();

}  // namespace ombrix::server
