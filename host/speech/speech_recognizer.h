#pragma once

#include <QString>

#include <memory>

namespace quib::host {

// What a recognition session made of the audio fed so far.
struct RecognitionResult {
    enum class Kind { partial, final, error };
    Kind kind = Kind::partial;
    // partial: the hypothesis of the utterance under way (may repeat, may be empty);
    // final: the utterance that just ended (empty after mere silence).
    QString text;
};

// One recognition over a stream of 16 kHz mono 16-bit audio, used from one thread at a time.
class RecognitionSession {
public:
    virtual ~RecognitionSession() = default;
    virtual RecognitionResult accept(const qint16* samples, qsizetype count) = 0;
};

// Makes recognition sessions per language. Thread-safe.
class RecognizerBackend {
public:
    static constexpr int kSampleRateHz = 16000;

    virtual ~RecognizerBackend() = default;
    // Quick check: a recognizer for `locale` is installed and has not failed to load.
    virtual bool available(const QString& locale) = 0;
    // Loads what the language needs (once; this may take a while) and opens a session.
    // Nothing when that fails; available() is false for the language afterwards.
    virtual std::unique_ptr<RecognitionSession> open(const QString& locale) = 0;
};

} // namespace quib::host
