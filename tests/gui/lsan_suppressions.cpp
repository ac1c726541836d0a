// Leak-checker suppressions of the programs that run Qt: Qt and the font and X libraries keep
// caches for the whole process; they are not ours to free.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libfreetype\n"
           "leak:libQt6Core\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Widgets\n"
           "leak:libQt6WebEngineCore\n"
           "leak:libQt6XcbQpa\n"
           "leak:libglib-2.0\n"
           "leak:libdbus-1\n"
           // A connection let go is freed by QtDBus's own thread, which the end of the
           // process may stop first.
           "leak:libQt6DBus\n"
           "leak:libsecret-1\n"
           "leak:libxcb\n"
           "leak:libX11\n";
}
