#pragma once
// The seven-field value of a skinned button in the skin layout file:
//   picture,tooltip,x,y,width,height,border
// A run of commas is one separator and leading commas are skipped, so no field is ever empty;
// numbers are read like atoi. Fields past the seventh are ignored.

#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix::skin {

struct ButtonLayout
{
    std::string picture;  // relative to the program folder, "\" separated
    std::string tooltip;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::int16_t borderValue = 0;  // low 16 bits of the border field, signed
    int fieldCount = 0;            // fields present, at most 7

    bool border() const { return borderValue != 0; }
    // The value reaches the height field, so the button can be placed and sized.
    bool hasGeometry() const { return fieldCount >= 6; }
};

ButtonLayout ParseButtonLayout(std::string_view value);

}  // namespace ombrix::skin
