// Built into ombrix-cli only with the sanitizers on (OMBRIX_SANITIZE).
//
// libsecret's search (the saved account's clean-up of old keyring items) keeps a few bytes of
// each item's D-Bus proxy set-up that nothing frees; they are the library's, not ours. The leak
// report's fast unwinder stops at GLib's allocator (the libraries have no frame pointers), so
// the suppression names that library, as the windows' tests do.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0\n"
           "leak:libgio-2.0\n"
           "leak:libsecret-1\n";
}
