// The floor of the start-up benchmark: a Qt Widgets program that shows an empty dialog of the
// login window's size, frameless and with the client's title, and runs its event loop until it
// is closed or killed. Nothing else is loaded. With --label the dialog shows one line of Chinese
// text, so that the floor pays what any window of Chinese text pays and the empty one does not:
// fontconfig's configuration, the CJK face, HarfBuzz.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QString>

#include <cstring>

int main(int argc, char** argv)
{
    const bool label = argc > 1 && std::strcmp(argv[1], "--label") == 0;
    QApplication application(argc, argv);
    QDialog dialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    dialog.setFixedSize(353, 241);
    dialog.setWindowTitle(QStringLiteral("珀汐网络加速器"));
    if (label) {
        auto* text = new QLabel(QStringLiteral("请输入用户名和密码"), &dialog);
        text->move(40, 100);
    }
    return dialog.exec();
}
