/*
 * Finds a resource string by its number; an unknown number gives an empty view.
 */
#include "res/string_resources.h"

namespace ombrix::res {

std::string_view LoadResourceString(int id)
{
    if (id == kAboutMenuString) return "&www.ombrix.example";
    return {};
}

}  // namespace ombrix::res
