// Built into ombrix only with the sanitizers on (OMBRIX_SANITIZE).
//
// On Wayland the news pane's browser view runs in the client (ombrix-news-view.so), and
// Chromium inside QtWebEngineCore frees one of its own objects with a sized delete of a smaller
// type when a page goes (~WebContentsAdapter); AddressSanitizer would end the client there each
// time the window is hidden. Only that check is off, as in ombrix-news.

extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
