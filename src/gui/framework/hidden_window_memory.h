#pragma once
// While a window is hidden (in the notification area, say), the process lets go of the memory
// only a window on screen needs: a few seconds after the hide, once the window system has taken
// the window away, Qt's pixmap cache is emptied and the allocator's free memory and the pages of
// read-only files go back to the system (platform::ReleaseIdlePages). The window takes them
// back as it paints when it is shown again.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace ombrix::framework {

inline constexpr std::chrono::seconds kHiddenReleaseDelay{3};

class HiddenWindowMemory : public QObject
{
    Q_OBJECT
public:
    using Release = std::function<void()>;

    // Watches `window` from now on; `release` empty: the pixmap cache and ReleaseIdlePages.
    explicit HiddenWindowMemory(QWidget& window,
                                std::chrono::milliseconds delay = kHiddenReleaseDelay,
                                Release release = {});

    // A release is due: the window was hidden and has not been shown since.
    bool Pending() const { return timer_.isActive(); }
    // How often the memory was released.
    int Releases() const { return releases_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReleaseIfHidden();

    QPointer<QWidget> window_;
    Release release_;
    QTimer timer_;
    int releases_ = 0;
};

}  // namespace ombrix::framework
