// The floor of the start-up benchmark: a Qt Widgets program that shows an empty dialog of the
// login window's size, frameless and with the client's title, and runs its event loop until it
// is closed or killed. Nothing else is loaded.

#include <QApplication>
#include <QDialog>
#include <QString>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QDialog dialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    dialog.setFixedSize(353, 241);
    dialog.setWindowTitle(QStringLiteral("珀汐网络加速器"));
    return dialog.exec();
}
