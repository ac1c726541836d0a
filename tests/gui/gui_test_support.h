#pragma once
// Helpers of the window tests: synthetic mouse and keyboard input delivered straight to a
// widget, scrambled skin pictures in a temporary folder, bounded event-loop waits and modal runs.

#include "core/common/app_paths.h"
#include "event_loop_wait.h"
#include "gui/skin/skin_picture_file.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace ombrix::test {

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, QPoint global)
{
    const QPointF local(pos);
    QMouseEvent e(type, local, local, QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    SendMouse(w, type, pos, button, buttons, w->mapToGlobal(pos));
}

inline void Press(QWidget* w, QPoint pos)
{
    SendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}
inline void Release(QWidget* w, QPoint pos)
{
    SendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}
inline void MoveHeld(QWidget* w, QPoint pos)
{
    SendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}
inline void MoveFree(QWidget* w, QPoint pos)
{
    SendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
}
inline void DoubleClick(QWidget* w, QPoint pos)
{
    SendMouse(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
}
inline void Enter(QWidget* w, QPoint pos)
{
    const QPointF local(pos);
    QEnterEvent e(local, local, QPointF(w->mapToGlobal(pos)));
    QCoreApplication::sendEvent(w, &e);
}
inline void Leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}
inline void Key(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

// The folders of a main window test: `app` gets the installed settings and skin of `program`
// and becomes the program folder; `work` gets the game and route lists and becomes the current
// folder, where the data files are read and written. Returns the current folder before.
inline std::filesystem::path EnterMainWindowFolders(const std::filesystem::path& program,
                                                    const TempDir& app, const TempDir& work)
{
    namespace fs = std::filesystem;
    fs::copy(program / "setting.ini", app.path() / "setting.ini");
    fs::copy(program / "image", app.path() / "image", fs::copy_options::recursive);
    fs::copy(program / "glist.dat", work.path() / "glist.dat");
    fs::copy(program / "rlist.dat", work.path() / "rlist.dat");
    common::SetAppFolder(app.folder());
    fs::path before = fs::current_path();
    fs::current_path(work.path());
    return before;
}

// A picture of one colour, as skins are drawn in tests.
inline QImage Filled(QSize size, const QColor& color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The picture's bytes in a decoder format ("BMP", "JPEG").
inline std::string Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// Stores a picture below `dir` as a skin picture file (scrambled first 32 bytes).
inline void WriteSkinPicture(const TempDir& dir, const std::string& relative,
                             const std::string& plainBytes)
{
    std::string path = relative;
    for (char& c : path)
        if (c == '\\') c = '/';
    std::filesystem::create_directories((dir.path() / path).parent_path());
    skin::WriteSkinPicture(dir.path() / path, plainBytes);
}

// Runs `dialog` modally; `steps` act on it once it is on screen (a window's initialisation may
// let timers run before it shows). A window the steps leave on screen is then ended with
// `leftOpen`; one they hide, they end themselves. The run's end result.
template <class Dialog>
int RunModal(Dialog& dialog, const std::type_identity_t<std::function<void(Dialog&)>>& steps,
             int leftOpen)
{
    QTimer onScreen;
    onScreen.setSingleShot(true);
    QObject::connect(&onScreen, &QTimer::timeout, &dialog, [&] {
        if (!dialog.isVisible()) {
            onScreen.start(5);
            return;
        }
        steps(dialog);
        if (dialog.isVisible()) dialog.EndDialog(leftOpen);
    });
    onScreen.start(0);
    return dialog.DoModal();
}

// Counts the paint events of a widget into `paints` while it lives.
class PaintCounter final : public QObject
{
public:
    PaintCounter(QWidget* widget, int& paints) : widget_(widget), paints_(paints)
    {
        widget_->installEventFilter(this);
    }
    ~PaintCounter() override { widget_->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::Paint) ++paints_;
        return false;
    }

private:
    QWidget* widget_;
    int& paints_;
};

// An xdg-open of the test's own, first on PATH while the object lives. Each start records
// "ARGUMENT-COUNT|FIRST-ARGUMENT" as a line; browsers start on their own, in any order.
class FakeBrowser
{
public:
    FakeBrowser()
        : log_(bin_.File("opened")), path_("PATH", bin_.path().string() + ":" + CurrentPath())
    {
        bin_.Write("xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >>'" + log_ + "'\n");
        std::filesystem::permissions(bin_.path() / "xdg-open", std::filesystem::perms::owner_all);
    }

    // The starts so far, sorted, once there are `count` of them (or the wait gave up).
    std::vector<std::string> WaitForOpened(std::size_t count) const
    {
        ProcessUntil([&] { return Opened().size() >= count; });
        return Opened();
    }
    std::vector<std::string> Opened() const
    {
        const std::string text = ReadFileBytes(log_);
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos) break;
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

private:
    static std::string CurrentPath()
    {
        const char* path = std::getenv("PATH");
        return path ? path : "";
    }

    TempDir bin_;
    std::string log_;
    ScopedEnv path_;
};

// While it lives, every real message box that opens (no answerer installed) is recorded as its
// text label shows it and closed with OK; boxes open modally, so the watch looks for them from
// a timer of the event loop the box runs.
class MessageBoxWatch
{
public:
    struct Seen
    {
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        bool opensLinks = false;
    };

    MessageBoxWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(5);
    }

    const std::vector<Seen>& Boxes() const { return seen_; }

private:
    void Look()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            seen_.push_back(
                {label ? label->text() : box->text(),
                 label ? label->textFormat() : box->textFormat(),
                 label && label->openExternalLinks() && label->textFormat() != Qt::PlainText});
            box->done(QMessageBox::Ok);
        }
    }

    QTimer timer_;
    std::vector<Seen> seen_;
};

}  // namespace ombrix::test
