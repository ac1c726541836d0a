#pragma once
// The window after a login until the main window takes its place: the nine values of the
// login, as the main window receives them.

#include "core/service/login_result.h"

#include <QDialog>

namespace ombrix::windows {

class AccountSummaryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AccountSummaryDialog(const service::LoginResult& login, QWidget* parent = nullptr);
};

}  // namespace ombrix::windows
