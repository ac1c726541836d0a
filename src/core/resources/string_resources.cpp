/*
 * Answers the one known number; any other yields an empty view.
 */
#include "core/resources/string_resources.h"

namespace ombrix::resources {

std::string_view LoadResourceString(int id)
{
    if (id == kAboutMenuString) return "&www.ombrix.example";
    return {};
}

}  // namespace ombrix::resources
