/*
 * Hands out references to function-local statics, so all callers read and write the same values.
 */
#include "core/session/line_state.h"

namespace ombrix::session {

LastLineRecord& LastLine()
{
    static LastLineRecord line;
    return line;
}

int& LineChoice()
{
    static int choice = 0;
    return choice;
}

int& ChosenLine()
{
    static int index = 0;
    return index;
}

}  // namespace ombrix::session
