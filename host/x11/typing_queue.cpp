#include "host/x11/typing_queue.h"

#include "host/x11/key_symbols.h"

namespace quib {

TypingQueue::TypingQueue(std::function<void(const std::vector<char32_t>&, bool)> typeChunk,
                         std::function<void()> idle)
    : typeChunk_(std::move(typeChunk)), idle_(std::move(idle))
{
    chunkTimer_.setSingleShot(true);
    connect(&chunkTimer_, &QTimer::timeout, this, &TypingQueue::typeNextChunk);
}

void TypingQueue::add(const QString& text, std::function<void(bool)> done)
{
    if (text.isEmpty()) {
        done(true);
        return;
    }
    jobs_.push_back({typingChunks(text), 0, std::move(done)});
    if (jobs_.size() == 1 && !chunkTimer_.isActive())
        typeNextChunk();
}

void TypingQueue::cancel()
{
    chunkTimer_.stop();
    auto jobs = std::move(jobs_);
    jobs_.clear();
    if (!jobs.empty() && idle_)
        idle_(); // what typing borrowed (keys, Caps Lock) goes back as after the last text
    for (Job& job : jobs)
        job.done(false);
}

void TypingQueue::typeNextChunk()
{
    if (jobs_.empty())
        return;
    Job& job = jobs_.front();
    if (job.next == job.chunks.size()) {
        auto done = std::move(job.done);
        jobs_.pop_front();
        if (!jobs_.empty())
            typeNextChunk();
        else if (idle_)
            idle_();
        done(true);
        return;
    }
    if (focused_) {
        const unsigned long now = focused_();
        if (job.next == 0) {
            job.window = now;
        } else if (now != job.window) {
            // The user went to another window: the rest would land there.
            cancel();
            return;
        }
    }
    typeChunk_(job.chunks[job.next], job.next == 0);
    ++job.next;
    chunkTimer_.start(kTypingChunkPauseMs);
}

} // namespace quib
