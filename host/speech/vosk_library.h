#pragma once

#include <QString>

#include <memory>

struct VoskModel;
struct VoskRecognizer;

namespace quib::host {

// libvosk loaded at run time (it ships as a prebuilt library, without a header). A library that
// cannot be loaded, or lacks a function we use, is not usable. It stays loaded once loaded.
class VoskLibrary {
public:
    struct Api {
        VoskModel* (*modelNew)(const char* path) = nullptr;
        void (*modelFree)(VoskModel* model) = nullptr;
        VoskRecognizer* (*recognizerNew)(VoskModel* model, float sampleRate) = nullptr;
        void (*recognizerFree)(VoskRecognizer* recognizer) = nullptr;
        int (*acceptWaveformS)(VoskRecognizer* recognizer, const short* data, int samples) = nullptr;
        const char* (*result)(VoskRecognizer* recognizer) = nullptr;
        const char* (*partialResult)(VoskRecognizer* recognizer) = nullptr;
        void (*setLogLevel)(int level) = nullptr;
    };

    explicit VoskLibrary(const QString& path);
    ~VoskLibrary();
    VoskLibrary(const VoskLibrary&) = delete;
    VoskLibrary& operator=(const VoskLibrary&) = delete;

    bool usable() const { return usable_; }
    const Api& api() const { return api_; }

    // Where the program keeps it: libvosk.so among its libraries (InstallLayout).
    static QString ofProgram();

private:
    void* handle_ = nullptr;
    Api api_;
    bool usable_ = false;
};

} // namespace quib::host
