#pragma once
// BackgroundCall runs one piece of long work (an account check, a dial) on a thread of its own
// and hands its result to a function on the user-interface thread through the event queue, so
// that the window keeps painting and answering while it runs. Made, started and destroyed on
// the user-interface thread; the work itself must reach windows only through their handles.

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ombrix::framework {

class BackgroundCall
{
public:
    // What the destructor does with work that is still running.
    enum class AtEnd
    {
        Detach,  // it runs on and its result goes nowhere: the work holds only copies
        Join,    // it is waited for: the work uses its owner's members
    };

    explicit BackgroundCall(AtEnd atEnd);
    ~BackgroundCall();
    BackgroundCall(const BackgroundCall&) = delete;
    BackgroundCall& operator=(const BackgroundCall&) = delete;

    // Starts `work`; `done` gets its result on the user-interface thread once it has returned.
    // False (and nothing runs) while an earlier call runs or when no thread could be made.
    template <class Result>
    bool Start(std::function<Result()> work, std::function<void(Result)> done)
    {
        auto slot = std::make_shared<std::optional<Result>>();
        return StartErased([work = std::move(work), slot] { slot->emplace(work()); },
                           [done = std::move(done), slot] { done(std::move(**slot)); });
    }

    // From Start until `done` has been called (or Wait has dropped it).
    bool Running() const { return running_; }

    // Waits for the running work to return; its `done` is not called.
    void Wait();

private:
    struct Shared
    {
        std::mutex mutex;
        QObject* receiver = nullptr;  // under mutex: where the result goes; null once dropped
    };

    bool StartErased(std::function<void()> work, std::function<void()> done);
    void Drop();

    const AtEnd atEnd_;
    bool running_ = false;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QObject> receiver_;
    std::thread thread_;
};

}  // namespace ombrix::framework
