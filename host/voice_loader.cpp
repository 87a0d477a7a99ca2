#include "host/layout/install_layout.h"
#include "host/voice/speaking_voice.h"
#include "log/log_file.h"

#include <QLibrary>
#include <QTimer>

namespace quib::host {

namespace {

// Without the module: nothing is played, and the app speaks another way.
class SilentVoice final : public SpeakingVoice {
public:
    void speak(const QString&, const std::optional<QString>&, const QString&, float, float, Done done) override
    {
        QTimer::singleShot(0, [done = std::move(done)] { done(false); });
    }
    void stop() override {}
};

} // namespace

std::unique_ptr<SpeakingVoice> loadQuibVoice()
{
    QLibrary library(InstallLayout::ofProgram().libraryPath(QStringLiteral("libquib_voice.so")));
    const auto make = reinterpret_cast<QuibNewVoice*>(library.resolve("quib_voice_new"));
    if (!make) {
        LogFile::write(u"voz", QStringLiteral("La voz de Quib no está disponible: ") + library.errorString());
        return std::make_unique<SilentVoice>();
    }
    // Never unloaded: the voice lives in its code.
    return std::unique_ptr<SpeakingVoice>(make());
}

} // namespace quib::host
