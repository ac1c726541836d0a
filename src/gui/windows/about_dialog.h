#pragma once
// CAboutDlg, the About box of the main window's system menu: the program's name and version,
// a second line of the build's, OK, and a link to the operator's web site.

#include "gui/framework/dialog.h"

namespace ombrix::windows {

class CAboutDlg : public framework::CDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
};

}  // namespace ombrix::windows
