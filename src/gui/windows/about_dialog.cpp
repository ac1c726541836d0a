/*
 * Puts the link's text into its control when the dialog opens and opens the web page on a click;
 * the address is asked for at each click.
 */
#include "gui/windows/about_dialog.h"

#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "core/service/endpoints.h"
#include "gui/windows/web_page.h"

namespace ombrix::windows {

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(resources::AboutDialogTemplate(), parent)
{
    MapClicked(resources::kIdcAboutLink, [] { OpenWebPage(service::AboutLinkPageUrl()); });
}

bool CAboutDlg::OnInitDialog()
{
    SetDlgItemText(resources::kIdcAboutLink, service::AboutLinkText());
    return true;
}

}  // namespace ombrix::windows
