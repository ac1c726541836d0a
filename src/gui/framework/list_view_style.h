#pragma once
// The extended styles of a report-mode list view (a QTreeWidget made from a ListView control):
// selection of whole rows, and grid lines between the rows and columns. Setting the styles
// replaces the ones the list had.

class QTreeWidget;

namespace ombrix::framework {

enum ListViewExtendedStyle : unsigned
{
    kLvsExGridLines = 0x0001,
    kLvsExFullRowSelect = 0x0020,
};

void SetListViewExtendedStyle(QTreeWidget* list, unsigned styles);
unsigned GetListViewExtendedStyle(const QTreeWidget* list);

}  // namespace ombrix::framework
