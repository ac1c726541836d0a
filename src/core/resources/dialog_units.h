#pragma once
// Dialog units to pixels. The templates are laid out for an 8-point dialog font at 96 DPI,
// whose average character is 6 × 13 pixels: a horizontal unit is a quarter of the width, a
// vertical unit an eighth of the height. Each edge is converted on its own, rounded to the
// nearest pixel, as the classic dialog manager does. On HiDPI screens these are logical pixels
// and the device-pixel ratio scales them further.

#include "core/resources/dialog_template.h"

namespace ombrix::resources {

inline constexpr int kDialogBaseUnitX = 6;
inline constexpr int kDialogBaseUnitY = 13;

struct PixelRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);
PixelRect MapDialogRect(const DialogRect& rect);

}  // namespace ombrix::resources
