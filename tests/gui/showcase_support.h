#pragma once
// What the showcase programs (windows on a private X display, screenshots) share: a plain
// desktop behind the window, xdotool for real input and the steps' report on standard error.

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <cstdio>

namespace ombrix::test {

// A plain desktop behind the window, so its outline shows: shown over `screen` at once.
class Backdrop : public QWidget
{
public:
    explicit Backdrop(const QRect& screen)
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(screen);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0.0, QColor(0x3a, 0x4a, 0x5e));
        g.setColorAt(1.0, QColor(0x7a, 0x8c, 0x9e));
        p.fillRect(rect(), g);
    }
};

// Runs xdotool with `args` (at most 10 s); whether it succeeded.
inline bool Xdotool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Reports the step `what` as done or failed; returns `ok`.
inline bool Step(bool ok, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", ok ? "ok" : "FAILED", what);
    return ok;
}

}  // namespace ombrix::test
