// Built into ombrix-news only with the sanitizers on (OMBRIX_SANITIZE).
//
// Chromium inside QtWebEngineCore frees one of its own objects with a sized delete of a smaller
// type when a page goes (~WebContentsAdapter); AddressSanitizer would end the program there.
// Only that check is off.
//
// No leak report: once the page is drawn, the process holds blocks of Mesa's software OpenGL
// driver, which is unloaded while the program ends, before the leak check runs. Those blocks
// can then neither be traced to a library nor suppressed, and they would fail every run. The
// address and undefined-behaviour checks stay on.

extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" int __lsan_is_turned_off()
{
    return 1;
}
