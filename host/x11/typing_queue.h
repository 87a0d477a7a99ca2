#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

namespace quib {

// Texts to type, one after another, never interleaved: each in chunks (typingChunks) sent
// kTypingChunkPauseMs apart, so receivers keep up. Main thread only.
class TypingQueue final : public QObject {
public:
    // `typeChunk` sends one chunk's characters (`first`: the first chunk of a text); `idle` runs
    // when the last waiting text has been typed, before its `done`.
    explicit TypingQueue(std::function<void(const std::vector<char32_t>&, bool first)> typeChunk,
                         std::function<void()> idle = {});

    // The window that has the keyboard now (0 when unknown). With it, the window of a text's
    // first chunk is checked before each later chunk: when another has the keyboard by then,
    // that text and every one waiting end with false, untyped.
    void setFocusProbe(std::function<unsigned long()> focused) { focused_ = std::move(focused); }

    // Queues a text; `done(true)` runs on the main thread after its last chunk, or inside the
    // call when there is nothing to type.
    void add(const QString& text, std::function<void(bool)> done);
    bool busy() const { return !jobs_.empty(); }
    // Ends every text not yet typed with false (after `idle`).
    void cancel();

private:
    struct Job {
        std::vector<std::vector<char32_t>> chunks;
        std::size_t next = 0;
        std::function<void(bool)> done;
        unsigned long window = 0;
    };

    void typeNextChunk();

    std::function<void(const std::vector<char32_t>&, bool)> typeChunk_;
    std::function<void()> idle_;
    std::function<unsigned long()> focused_;
    std::deque<Job> jobs_;
    QTimer chunkTimer_;
};

} // namespace quib
