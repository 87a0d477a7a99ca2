#pragma once

#include "host/voice/scheduler.h"
#include "host/voice/speech_synthesizer.h"
#include "host/voice/voice_output.h"

#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace quib::test {

// A synthesizer the test drives: it records what it was asked and hands out buffers when told.
class FakeSynthesizer final : public host::SpeechSynthesizer {
public:
    struct Written {
        host::Utterance utterance;
        BufferCallback onBuffer;
    };

    std::optional<QString> voiceNamed(const QString& name) override
    {
        const auto it = installed.find(name);
        return it == installed.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    void write(const host::Utterance& utterance, BufferCallback onBuffer) override
    {
        written.push_back({utterance, std::move(onBuffer)});
    }
    void stopSpeaking() override { ++stops; }

    // Delivers a buffer for the n-th utterance as the renderer would (the voice hops it over).
    void deliver(size_t n, std::optional<host::PcmBuffer> buffer) { written.at(n).onBuffer(std::move(buffer)); }

    std::map<QString, QString> installed;   // display name -> id
    std::vector<Written> written;
    int stops = 0;
};

// An audio graph that records every call; scheduled buffers complete when the test says so.
class FakeOutput final : public host::VoiceOutput {
public:
    bool isRunning() const override { return running; }
    bool startEngine() override
    {
        log << QStringLiteral("startEngine");
        running = canStart;
        return canStart;
    }
    void stopEngine() override
    {
        log << QStringLiteral("stopEngine");
        running = false;
    }
    void connect(const host::PcmFormat& format) override
    {
        log << QStringLiteral("connect");
        wired.push_back(format);
    }
    void setPitchCents(float c) override { cents = c; }
    bool isPlaying() const override { return playing; }
    void play() override
    {
        log << QStringLiteral("play");
        playing = true;
    }
    void stopPlayer() override
    {
        log << QStringLiteral("stopPlayer");
        playing = false;
        completions.clear();
    }
    void schedule(host::PcmBuffer buffer, std::function<void()> completion) override
    {
        log << QStringLiteral("schedule");
        scheduled.push_back(std::move(buffer));
        completions.push_back(std::move(completion));
    }
    // Plays out everything scheduled so far.
    void completeAll()
    {
        auto pending = std::move(completions);
        completions.clear();
        for (auto& c : pending)
            c();
    }

    bool canStart = true;
    bool running = false;
    bool playing = false;
    float cents = 0;
    QStringList log;
    std::vector<host::PcmFormat> wired;
    std::vector<host::PcmBuffer> scheduled;
    std::vector<std::function<void()>> completions;
};

// Delayed calls that fire only when the test says so.
class ManualScheduler {
public:
    struct Entry {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
        bool cancelled = false;
    };

    host::Scheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) -> std::unique_ptr<host::DelayedCall> {
            auto entry = std::make_shared<Entry>(Entry{delay, std::move(fire)});
            entries.push_back(entry);
            return std::make_unique<Handle>(entry);
        };
    }
    // Fires every call still waiting.
    void fireAll()
    {
        const auto now = entries;
        for (const auto& e : now)
            if (!e->cancelled) {
                e->cancelled = true;
                e->fire();
            }
    }
    int waiting() const
    {
        int n = 0;
        for (const auto& e : entries)
            n += e->cancelled ? 0 : 1;
        return n;
    }

    std::vector<std::shared_ptr<Entry>> entries;

private:
    struct Handle final : host::DelayedCall {
        explicit Handle(std::shared_ptr<Entry> e) : entry(std::move(e)) {}
        ~Handle() override { entry->cancelled = true; }
        std::shared_ptr<Entry> entry;
    };
};

} // namespace quib::test
