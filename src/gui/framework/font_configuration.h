#pragma once
// fontconfig's configuration, read ahead. The first font a Qt program asks for makes fontconfig
// parse its configuration (dozens of XML files) and map its font caches, on the user-interface
// thread, on the way to the first window. Started before the application object, a thread of its
// own does that while Qt connects to the display and loads its plug-ins; Qt then finds it done.

#include <thread>

namespace ombrix::framework {

class FontConfigurationAhead
{
public:
    FontConfigurationAhead();  // starts the thread (or does nothing where none can start)
    ~FontConfigurationAhead();
    FontConfigurationAhead(const FontConfigurationAhead&) = delete;
    FontConfigurationAhead& operator=(const FontConfigurationAhead&) = delete;

    // Returns once the configuration is read: call before the first window is built, so that
    // Qt does not read a second one beside it.
    void Wait();

private:
    std::thread thread_;
};

// Qt's font list, made ahead: the first text of the first window makes Qt list every font of the
// system through fontconfig. Started once the application object exists (and the configuration
// above is read), a thread of its own lists them while the user-interface thread builds the
// window; Qt's font database is safe to use from any thread and holds a window that needs it
// until the list is made. Declared after the application object, so that it ends before it.
class FontListAhead
{
public:
    FontListAhead();
    ~FontListAhead();
    FontListAhead(const FontListAhead&) = delete;
    FontListAhead& operator=(const FontListAhead&) = delete;

private:
    std::thread thread_;
};

}  // namespace ombrix::framework
