#pragma once
// The program icon (icon 128): the product mark on a dark rounded tile, drawn for each size.

#include <QImage>

namespace ombrix::skingen {

QImage ProgramIcon(int size);

}  // namespace ombrix::skingen
