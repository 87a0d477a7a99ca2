#include "host/speech/vosk_library.h"

#include "host/layout/install_layout.h"

#include <QFile>

#include <dlfcn.h>

namespace quib::host {

namespace {

template <typename F>
bool resolve(void* handle, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

} // namespace

VoskLibrary::VoskLibrary(const QString& path)
{
    handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        return;
    usable_ = resolve(handle_, "vosk_model_new", api_.modelNew) && resolve(handle_, "vosk_model_free", api_.modelFree)
              && resolve(handle_, "vosk_recognizer_new", api_.recognizerNew)
              && resolve(handle_, "vosk_recognizer_free", api_.recognizerFree)
              && resolve(handle_, "vosk_recognizer_accept_waveform_s", api_.acceptWaveformS)
              && resolve(handle_, "vosk_recognizer_result", api_.result)
              && resolve(handle_, "vosk_recognizer_partial_result", api_.partialResult)
              && resolve(handle_, "vosk_set_log_level", api_.setLogLevel);
    if (usable_)
        api_.setLogLevel(-1);   // keep Kaldi's chatter off our stderr
}

// Never unloaded: its linear-algebra code runs threads of its own that would be left without
// code under them. dlopen counts references, so loading it again costs nothing.
VoskLibrary::~VoskLibrary() = default;

QString VoskLibrary::ofProgram()
{
    return InstallLayout::ofProgram().libraryPath(QStringLiteral("libvosk.so"));
}

} // namespace quib::host
