#pragma once

#include <QCoroTask>

namespace quib {

// Starts `task` without waiting for it. A failure inside it is swallowed: callers use this only
// where the outcome is ignored by design (the task reports its own failures to the user).
inline void fireAndForget(QCoro::Task<> task)
{
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

} // namespace quib
