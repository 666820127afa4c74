#pragma once

#include <QString>

namespace kelo {

class Profile;

// The port numbers that can name a device.
inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 9;

// The device behind port number n (1..9). On Windows "COMn". Elsewhere the profile's key
// "Port n" in section "Kelo Config" names a device path (a symlink to a pseudo-terminal
// included; a bare name means the node in /dev); without one, COMn means /dev/ttyUSB(n-1).
// Any other number maps to no device (empty string), so it never opens.
QString deviceNameForPort(int portNumber, const Profile& profile);

// "COMn", the name the user sees (n written out in full when it is not a single digit).
QString comPortName(int portNumber);

}  // namespace kelo
