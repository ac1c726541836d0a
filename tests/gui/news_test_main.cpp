// Entry point of the news pane's tests: the pane is prepared before the QApplication exists,
// as ombrix-news does, and the tests run on Qt's offscreen platform unless one is chosen.

#include "gui/news/news_pane.h"

#include <gtest/gtest.h>
#include <QApplication>

// Chromium inside QtWebEngineCore frees one of its own objects with a sized delete of a smaller
// type when a page goes (~WebContentsAdapter); AddressSanitizer would stop every test there.
// Only that check is off, and only in this program.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ombrix::news::PrepareNewsPane();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
