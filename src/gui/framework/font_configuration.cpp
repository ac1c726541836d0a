#include "gui/framework/font_configuration.h"

#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace ombrix::framework {

FontConfigurationAhead::FontConfigurationAhead()
{
    try {
        // FcInit loads the default configuration once per process; Qt's own FcInit then
        // returns at once.
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread: Qt reads the configuration itself, as it would without this.
    }
}

FontConfigurationAhead::~FontConfigurationAhead()
{
    Wait();
}

void FontConfigurationAhead::Wait()
{
    if (thread_.joinable()) thread_.join();
}

FontListAhead::FontListAhead()
{
    try {
        thread_ = std::thread([] { QFontDatabase::families(); });
    } catch (const std::system_error&) {
        // No thread: the first window's text makes the list, as it would without this.
    }
}

FontListAhead::~FontListAhead()
{
    if (thread_.joinable()) thread_.join();
}

}  // namespace ombrix::framework
