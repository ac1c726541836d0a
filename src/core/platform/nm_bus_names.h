#pragma once
// NetworkManager's names on the system bus and the numbers of its states, for the files of this
// layer that talk to it (the dialer and the connection watch). Not for use outside the layer.

#include <cstdint>

namespace ombrix::platform::nm {

inline constexpr const char* kService = "org.freedesktop.NetworkManager";
inline constexpr const char* kPath = "/org/freedesktop/NetworkManager";
inline constexpr const char* kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
inline constexpr const char* kSettingsIface = "org.freedesktop.NetworkManager.Settings";
inline constexpr const char* kProfileIface = "org.freedesktop.NetworkManager.Settings.Connection";
inline constexpr const char* kActiveIface = "org.freedesktop.NetworkManager.Connection.Active";
inline constexpr const char* kVpnIface = "org.freedesktop.NetworkManager.VPN.Connection";
inline constexpr const char* kIp4ConfigIface = "org.freedesktop.NetworkManager.IP4Config";
inline constexpr const char* kDeviceIface = "org.freedesktop.NetworkManager.Device";

// Active connection states (NMActiveConnectionState); the VPN states are in ras.h.
inline constexpr std::uint32_t kActiveActivated = 2;
inline constexpr std::uint32_t kActiveDeactivated = 4;

}  // namespace ombrix::platform::nm
