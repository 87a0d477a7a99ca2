#pragma once

#include "app/platform/clock.h"
#include "app/platform/completer.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace quib {

namespace detail {
template <typename T>
struct LimitState {
    Completer<bool> finished;   // true: the task ended; false: the limit ran out first
    std::optional<T> value;
    std::exception_ptr failure;
};
} // namespace detail

// Waits for `task` for at most `limit` on `clock`: its result, or none when the limit ran out
// first. A task that fails in time passes its failure on. A task still running at the limit is
// left to run on; whatever it ends with later is dropped, so it must not need the caller.
template <typename T>
QCoro::Task<std::optional<T>> withLimit(Clock& clock, QCoro::Task<T> task, Millis limit)
{
    auto state = std::make_shared<detail::LimitState<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<detail::LimitState<T>> s) -> QCoro::Task<> {
        try {
            s->value.emplace(co_await std::move(t));
        } catch (...) {
            s->failure = std::current_exception();
        }
        s->finished.complete(true);
    }(std::move(task), state);
    const auto timer = clock.singleShot(limit, [state] { state->finished.complete(false); });
    const bool finished = co_await state->finished.wait();
    if (!finished)
        co_return std::nullopt;
    if (state->failure)
        std::rethrow_exception(state->failure);
    co_return std::move(state->value);
}

// The same for a task without a result: true when it ended within the limit.
inline QCoro::Task<bool> withLimit(Clock& clock, QCoro::Task<> task, Millis limit)
{
    auto ended = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task));
    const std::optional<bool> done = co_await withLimit<bool>(clock, std::move(ended), limit);
    co_return done.has_value();
}

} // namespace quib
