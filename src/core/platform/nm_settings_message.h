#pragma once
// NetworkManager's settings dictionary (a{sa{sv}}) and lists of attribute dictionaries (aa{sv})
// on the bus: written into a method call and read from a reply, with the types of
// nm_profile_codec.h, through the containers of sd_bus_call.h. Only for the files of this layer
// that talk to NetworkManager.

#include "core/platform/nm_profile_codec.h"
#include "core/platform/sd_bus_call.h"

#include <optional>
#include <vector>

namespace ombrix::platform {

// The settings as the next argument of a call: call.Apply(SettingsArgument{settings}).
struct SettingsArgument
{
    const NmSettings& settings;
    void operator()(sdbus::MethodCall& call) const;
};

// A value of another type than the model has is left out; nothing when the message holds no
// such dictionary where the read begins.
std::optional<NmSettings> ReadSettings(sdbus::Message& message);
std::optional<std::vector<NmAttributes>> ReadAttributeList(sdbus::Message& message);

}  // namespace ombrix::platform
