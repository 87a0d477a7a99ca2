#pragma once

#include "app/platform/completer.h"

#include <QCoroTask>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace quib {

// Sentences spoken one after another in the order they come, while more may still be coming:
// push() returns at once and the sentence is spoken after those before it. stop() silences the
// sentence being spoken and drops the ones waiting. Everything on the app's event loop; the queue
// must outlive the sentences it speaks.
class SpeechQueue {
public:
    // Speaks one sentence; completes when it has been spoken, or silenced. Must not fail.
    using SpeakOne = std::function<QCoro::Task<>(QString sentence)>;
    // Silences the sentence being spoken at once.
    using Silence = std::function<void()>;

    SpeechQueue(SpeakOne speak, Silence silence);
    SpeechQueue(const SpeechQueue&) = delete;
    SpeechQueue& operator=(const SpeechQueue&) = delete;

    void push(QString sentence);
    // Completes once nothing is being spoken or waiting (at once when idle or after stop()).
    QCoro::Task<> drained();
    // Silences the current sentence and drops the waiting ones; drained() completes.
    void stop();
    // A sentence is being spoken or waiting.
    bool busy() const { return running_; }

private:
    QCoro::Task<> run();
    void finishRun();

    SpeakOne speak_;
    Silence silence_;
    std::deque<QString> waiting_;
    bool running_ = false;
    // Bumped by stop(): a sentence that finishes after it belongs to a run that is over.
    quint64 generation_ = 0;
    std::shared_ptr<Completer<bool>> idle_;
};

} // namespace quib
