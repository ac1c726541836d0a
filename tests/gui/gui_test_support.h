#pragma once
// Helpers of the window tests: synthetic mouse and keyboard input delivered straight to a
// widget, scrambled skin pictures in a temporary folder, and bounded event-loop waits.

#include "gui/skin/skin_picture_file.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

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

// Runs the event loop until `done` holds. A ticking timer wakes the loop, and the rounds are
// counted, so a failure ends the wait instead of hanging the test; the result says whether
// `done` held.
inline bool ProcessUntil(const std::function<bool()>& done, int rounds = 3000)
{
    QTimer tick;
    tick.start(20);
    for (int round = 0; round < rounds; ++round) {
        if (done()) return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

}  // namespace ombrix::test
