/*
 * Builds the Qt widget for a control template and lets dialogs handle the result as a plain
 * QWidget. CreateControl picks the class, stores the identifier, then places, enables and shows
 * the widget. The other functions find the concrete class again with qobject_cast, so a new kind
 * of control may need a branch in several of them. Dynamic properties on the widget hold the
 * identifier and a link's plain text. A label's text format tells a link from a static text, so it
 * must be set before the text goes through SetControlText.
 */
#include "gui/framework/control_factory.h"

#include "core/resources/dialog_units.h"
#include "gui/framework/list_box_widget.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVariant>

#include <algorithm>

namespace ombrix::framework {
namespace {

constexpr const char* kIdProperty = "ombrixControlId";
// A link label's own text is markup, so the plain text is kept beside it for ControlText.
constexpr const char* kLinkTextProperty = "ombrixLinkText";

QWidget* NewWidget(const resources::ControlTemplate& c, QWidget* parent)
{
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
        case resources::ControlKind::PushButton: {
            auto* b = new QPushButton(text, parent);
            b->setDefault((c.style & resources::kDefaultButton) != 0);
            return b;
        }
        case resources::ControlKind::CheckBox:
            return new QCheckBox(text, parent);
        case resources::ControlKind::Edit: {
            auto* e = new QLineEdit(text, parent);
            e->setFrame((c.style & resources::kBorder) != 0);
            if (c.style & resources::kPassword) e->setEchoMode(QLineEdit::Password);
            if (c.style & resources::kCenterText) e->setAlignment(Qt::AlignCenter);
            return e;
        }
        case resources::ControlKind::Static: {
            auto* l = new QLabel(parent);
            // Plain text shows characters such as "<" literally, and it keeps SetControlText from
            // treating the label as a link.
            l->setTextFormat(Qt::PlainText);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            l->setWordWrap(true);
            l->setText(text);
            return l;
        }
        case resources::ControlKind::GroupBox:
            return new QGroupBox(text, parent);
        case resources::ControlKind::ListView: {
            // A tree widget made to look like a flat list: no branches, nothing to expand, whole
            // rows selected one at a time.
            auto* v = new QTreeWidget(parent);
            v->setRootIsDecorated(false);
            v->setUniformRowHeights(true);
            v->setItemsExpandable(false);
            v->setSelectionMode(QAbstractItemView::SingleSelection);
            v->setSelectionBehavior(QAbstractItemView::SelectRows);
            v->setHeaderHidden((c.style & resources::kReportMode) == 0);
            // Otherwise the last column would grow to fill the view instead of keeping the width
            // it is given.
            v->header()->setStretchLastSection(false);
            v->setFrameShape((c.style & resources::kBorder) ? QFrame::StyledPanel
                                                            : QFrame::NoFrame);
            return v;
        }
        case resources::ControlKind::ComboBox: {
            auto* b = new QComboBox(parent);
            b->setEditable(true);
            // Text typed into the box and confirmed with Enter is not added to the list.
            b->setInsertPolicy(QComboBox::NoInsert);
            if (c.style & resources::kSorted) b->model()->sort(0);
            b->setEditText(text);
            return b;
        }
        case resources::ControlKind::ListBox: {
            auto* l = new ListBoxWidget(parent);
            l->setSortingEnabled((c.style & resources::kSorted) != 0);
            l->setSelectionMode(QAbstractItemView::SingleSelection);
            return l;
        }
        case resources::ControlKind::ProgressBar: {
            auto* p = new QProgressBar(parent);
            p->setRange(0, 100);
            p->setValue(0);
            p->setTextVisible(false);
            return p;
        }
        case resources::ControlKind::Link: {
            auto* l = new QLabel(parent);
            l->setTextFormat(Qt::RichText);
            l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            // With this off, a click emits linkActivated, which ConnectNotifications relies on,
            // instead of opening the "#" address.
            l->setOpenExternalLinks(false);
            l->setCursor(Qt::PointingHandCursor);
            SetControlText(l, text);
            return l;
        }
    }
    // Reached only for a kind value outside the cases above; callers still get a widget and never
    // null.
    return new QWidget(parent);
}

}  // namespace

// A null control or a widget that was never given an identifier yields kNoControlId.
int ControlId(const QWidget* control)
{
    const QVariant v = control ? control->property(kIdProperty) : QVariant();
    return v.isValid() ? v.toInt() : resources::kNoControlId;
}

void SetControlId(QWidget* control, int id)
{
    control->setProperty(kIdProperty, id);
}

QWidget* CreateControl(const resources::ControlTemplate& c, QWidget* parent)
{
    QWidget* w = NewWidget(c, parent);
    SetControlId(w, c.id);
    const resources::PixelRect r = resources::MapDialogRect(c.rect);
    MoveControl(w, QRect(r.x, r.y, r.width, r.height));
    w->setEnabled((c.style & resources::kDisabled) == 0);
    // A child made visible under a parent that is not yet shown appears together with that parent,
    // so no control flashes up on its own.
    w->setVisible((c.style & resources::kHidden) == 0);
    return w;
}

void MoveControl(QWidget* control, const QRect& rect)
{
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // The rectangle's height is split between the closed box and the list. With a height of
        // 120, a closed box of 24 and a font height of 14, a line takes 16 and (120 - 24) / 16
        // gives 6 visible items. A rectangle lower than the natural box leaves 0 for the list,
        // which is raised to 1 item.
        const int closed = std::min(rect.height(), combo->sizeHint().height());
        const int line = std::max(1, combo->fontMetrics().height() + 2);
        combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / line));
        control->setGeometry(rect.x(), rect.y(), rect.width(), closed);
        return;
    }
    control->setGeometry(rect);
}

void SetControlText(QWidget* control, const QString& text)
{
    if (auto* l = qobject_cast<QLabel*>(control)) {
        if (l->textFormat() == Qt::RichText) {
            l->setProperty(kLinkTextProperty, text);
            // Escaping keeps the text from being read as markup: "A<B" is stored as "A&lt;B" and
            // still shows as "A<B".
            l->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
        } else {
            l->setText(text);
        }
    } else if (auto* e = qobject_cast<QLineEdit*>(control)) {
        e->setText(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        b->setText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(control)) {
        c->setEditText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(control)) {
        g->setTitle(text);
    } else if (control) {
        // Kinds without a branch above, such as list views and progress bars, keep the text as
        // window title, where ControlText finds it again.
        control->setWindowTitle(text);
    }
}

// Mirrors SetControlText branch by branch; a change to one has to be made in the other, or text
// written will not read back. Null gives an empty string.
QString ControlText(const QWidget* control)
{
    if (auto* l = qobject_cast<const QLabel*>(control)) {
        return l->textFormat() == Qt::RichText ? l->property(kLinkTextProperty).toString()
                                               : l->text();
    }
    if (auto* e = qobject_cast<const QLineEdit*>(control)) return e->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(control)) return b->text();
    if (auto* c = qobject_cast<const QComboBox*>(control)) return c->currentText();
    if (auto* g = qobject_cast<const QGroupBox*>(control)) return g->title();
    return control ? control->windowTitle() : QString();
}

// QProgressBar ignores a value outside its range: without the clamp, 150 on a bar of 0 to 100
// would leave it where it was instead of filling it.
void SetControlPos(QWidget* control, int position)
{
    if (auto* p = qobject_cast<QProgressBar*>(control)) {
        // Out-of-range positions are clamped, as the classic progress bar does.
        p->setValue(std::clamp(position, p->minimum(), p->maximum()));
    }
}

// Each connection is bound to `context` and ends when that object or the control is deleted. The
// lambdas hold their own copy of `notify`, so the caller's may go.
void ConnectNotifications(QWidget* control, QObject* context,
                          std::function<void(Notification)> notify)
{
    if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        QObject::connect(b, &QAbstractButton::clicked, context,
                         [notify] { notify(Notification::Clicked); });
    } else if (auto* e = qobject_cast<QLineEdit*>(control)) {
        // textChanged also fires when the program sets the text, so a handler that writes to its
        // own edit control is called again.
        QObject::connect(e, &QLineEdit::textChanged, context,
                         [notify] { notify(Notification::EditChanged); });
    } else if (auto* l = qobject_cast<ListBoxWidget*>(control)) {
        QObject::connect(l, &ListBoxWidget::userSelectionChanged, context,
                         [notify] { notify(Notification::SelectionChanged); });
    } else if (auto* c = qobject_cast<QComboBox*>(control)) {
        // activated reports the user's choice only, even when the same entry is picked again;
        // setting the index from code does not emit it.
        QObject::connect(c, &QComboBox::activated, context,
                         [notify] { notify(Notification::SelectionChanged); });
    } else if (auto* k = qobject_cast<QLabel*>(control)) {
        // Static labels are connected too, but their plain text has no link to activate.
        QObject::connect(k, &QLabel::linkActivated, context,
                         [notify] { notify(Notification::Clicked); });
    }
}

}  // namespace ombrix::framework
