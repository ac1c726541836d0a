#pragma once
// The program's icon resources: 128, the application icon, in every size it ships in.

#include <QIcon>

namespace ombrix::framework {

inline constexpr int kProgramIcon = 128;

// The icon with that number, or a null icon.
QIcon LoadIconResource(int id);

}  // namespace ombrix::framework
