/*
 * Scales each axis by its own base unit and rounds halves away from zero, in 64-bit arithmetic so
 * the product cannot overflow.
 */
#include "core/resources/dialog_units.h"

namespace ombrix::resources {
namespace {

// a × b / c rounded half away from zero.
int MulDiv(int a, int b, int c)
{
    const long long p = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(p >= 0 ? (p + half) / c : -((-p + half) / c));
}

}  // namespace

int DialogUnitsToPixelsX(int units)
{
    return MulDiv(units, kDialogBaseUnitX, 4);
}

int DialogUnitsToPixelsY(int units)
{
    return MulDiv(units, kDialogBaseUnitY, 8);
}

PixelRect MapDialogRect(const DialogRect& r)
{
    // Width comes from rounded edges, so adjoining controls still meet: x 1, width 1 gives edges 2
    // and 3, hence 1 pixel, not 2.
    const int left = DialogUnitsToPixelsX(r.x);
    const int top = DialogUnitsToPixelsY(r.y);
    const int right = DialogUnitsToPixelsX(r.x + r.width);
    const int bottom = DialogUnitsToPixelsY(r.y + r.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace ombrix::resources
