/*
 * Builds a read-only window from one login result, all in the constructor: a form with a row for
 * each value, numbers turned into text, above a Close button. The fields are filled once, so a
 * later change to the login does not show.
 */
#include "gui/windows/account_summary_dialog.h"

#include "core/common/messages.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ombrix::windows {
namespace {

QString Text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

AccountSummaryDialog::AccountSummaryDialog(const service::LoginResult& login, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(Text(common::kClientTitle));
    auto* form = new QFormLayout;
    // The label also becomes the field's object name, so a value can be found with findChild;
    // labels must stay distinct for that.
    const auto row = [&](const char* label, const QString& value) {
        auto* field = new QLabel(value);
        field->setObjectName(QString::fromUtf8(label));
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromUtf8(label), field);
    };
    row("用户名", Text(login.userName));
    // Eight asterisks stand for a password of whatever length; an empty one leaves the field
    // blank.
    row("密码", login.password.empty() ? QString() : QStringLiteral("********"));
    row("有效期", Text(login.validity));
    row("余额", Text(login.balance));
    row("服务", Text(login.serviceName));
    row("服务等级", QString::number(login.serviceTier));
    row("线路组", QString::number(login.lineGroup));
    row("已在线", QString::number(login.alreadyOnline));
    row("已过期", QString::number(login.expired));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

}  // namespace ombrix::windows
