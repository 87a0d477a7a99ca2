/*
 * Speaks queued sentences one at a time: push() starts run() when none is going, and run() takes
 * from the front until the queue is empty or stop() has changed the generation. finishRun() wakes
 * those waiting in drained().
 */
#include "app/services/tts/speech_queue.h"

#include "app/platform/fire_and_forget.h"

namespace quib {

SpeechQueue::SpeechQueue(SpeakOne speak, Silence silence) : speak_(std::move(speak)), silence_(std::move(silence)) {}

void SpeechQueue::push(QString sentence)
{
    waiting_.push_back(std::move(sentence));
    if (running_)
        return;
    running_ = true;
    idle_ = std::make_shared<Completer<bool>>();
    fireAndForget(run());
}

QCoro::Task<> SpeechQueue::run()
{
    const quint64 generation = generation_;
    while (generation == generation_ && !waiting_.empty()) {
        QString sentence = std::move(waiting_.front());
        waiting_.pop_front();
        co_await speak_(std::move(sentence));
    }
    // A stop() has already ended this run (and a new one may have started since).
    if (generation == generation_)
        finishRun();
}

void SpeechQueue::finishRun()
{
    running_ = false;
    // Emptied before completing, since a resumed waiter may push() and set a new one.
    if (const auto idle = std::exchange(idle_, nullptr))
        idle->complete(true);
}

QCoro::Task<> SpeechQueue::drained()
{
    if (const auto idle = idle_)
        co_await idle->wait();
}

void SpeechQueue::stop()
{
    waiting_.clear();
    if (!running_)
        return;
    // Comes before silence_(), which may resume run() on the spot; seeing the new number, run()
    // leaves without finishing twice.
    ++generation_;
    silence_();
    finishRun();
}

} // namespace quib
