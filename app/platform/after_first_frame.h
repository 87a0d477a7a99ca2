#pragma once

#include <chrono>
#include <functional>

class QWidget;

namespace quib {

// Runs `then` once, on the event loop, after `window`'s first frame has gone to the screen: at
// start-up nothing the frame does not show should hold it back. A window that is not shown
// (or already was) runs it at the next turn of the loop; one that shows no frame within
// `limit` runs it then.
void afterFirstFrame(QWidget& window, std::function<void()> then,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(1500));

} // namespace quib
