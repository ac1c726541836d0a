#pragma once
// The news pane's browser view in the client's own process, for window systems that cannot take
// in another program's window (Wayland): the view's module (ombrix-news-view.so, see
// news_view_module.h) is loaded from the installed program folder the first time a view is
// asked for, never at the client's start, and stays loaded for the rest of the process, as the
// browser engine it brings cannot be unloaded.

#include <string>

class QWidget;

namespace ombrix::windows {

// A browser view child of `parent` already loading `url`; nullptr when the engine would refuse
// to start in this process (checked before anything is loaded), or the module is missing or of
// another version. `module` names the module's file; empty: the one of the installed folder
// (common::InstalledFolder()), never of the per-user folder that may stand in as AppFolder.
QWidget* CreateInProcessNewsView(QWidget* parent, const std::string& url,
                                 const std::string& module = {});

}  // namespace ombrix::windows
