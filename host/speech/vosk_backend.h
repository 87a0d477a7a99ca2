#pragma once

#include "host/speech/speech_recognizer.h"
#include "host/speech/vosk_library.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <QDateTime>

namespace quib::host {

// Vosk recognition with one model per language, installed as folders named after the language
// tag below a root ("…/ai/speech/es-ES"). A model is loaded on first use and kept.
class VoskBackend final : public RecognizerBackend {
public:
    explicit VoskBackend(QString modelRoot, QString libraryPath = VoskLibrary::ofProgram());
    ~VoskBackend() override;

    // True when the library loads, the language's model folder is in place, and the model has
    // not failed to load before.
    bool available(const QString& locale) override;
    std::unique_ptr<RecognitionSession> open(const QString& locale) override;

    // The folder that holds the model for `locale`: root/locale itself, or its only subfolder
    // (a model unpacked with its archive's top folder). Nothing when no model is there, or when
    // `locale` is not a plain language tag (it becomes part of a path).
    std::optional<QString> modelFolder(const QString& locale) const;
    static bool isLanguageTag(const QString& locale);

    struct Model;   // a loaded model, shared by its sessions

private:
    const VoskLibrary* library();

    const QString root_;
    const QString libraryPath_;
    std::mutex stateMutex_;   // library_, models_, failed_
    std::mutex loadMutex_;    // one model load at a time, without blocking available()
    std::unique_ptr<VoskLibrary> library_;
    std::map<QString, std::shared_ptr<Model>> models_;   // by folder
    // Folders whose model would not load, with the time they were made: a new copy put in
    // their place is tried again.
    std::map<QString, QDateTime> failed_;
    bool failedBefore(const QString& folder) const; // stateMutex_ held
};

} // namespace quib::host
