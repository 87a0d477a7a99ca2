#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quib {

// A one-shot value that coroutines can wait for: complete() stores it once and resumes every
// waiter; later completions are ignored. Share it through a shared_ptr so either side may go
// first.
template <typename T>
class Completer {
public:
    // False when already completed.
    bool complete(T value)
    {
        if (value_)
            return false;
        value_ = std::move(value);
        for (std::coroutine_handle<> waiter : std::exchange(waiters_, {}))
            waiter.resume();
        return true;
    }
    bool completed() const { return value_.has_value(); }

    auto wait()
    {
        struct Awaiter {  // constructed, not brace-initialised (a GCC 12 coroutine bug)
            explicit Awaiter(Completer& completer) : c(completer) {}
            Completer& c;
            bool await_ready() const noexcept { return c.value_.has_value(); }
            void await_suspend(std::coroutine_handle<> h) { c.waiters_.push_back(h); }
            T await_resume() const { return *c.value_; }
        };
        return Awaiter(*this);
    }

private:
    std::optional<T> value_;
    std::vector<std::coroutine_handle<>> waiters_;
};

} // namespace quib
