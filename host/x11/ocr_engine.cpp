#include "host/x11/ocr_engine.h"

#include "host/layout/install_layout.h"

#include <QLibrary>

namespace quib {

namespace {

class UnavailableEngine final : public OcrEngine {
public:
    explicit UnavailableEngine(QString why) : why_(std::move(why)) {}
    std::optional<QString> loadError() const override { return why_; }
    std::optional<std::vector<TextLine>> recognize(const uchar*, int, int, int, int) override
    {
        return std::nullopt;
    }

private:
    QString why_;
};

struct OcrModule {
    OcrModule()
    {
        QLibrary library(host::InstallLayout::ofProgram().libraryPath(QStringLiteral("libquib_ocr.so")));
        // resolve() loads the library itself, so null covers both a failed load and a missing
        // symbol.
        newEngine = reinterpret_cast<QuibNewOcrEngine*>(library.resolve("quib_ocr_new_engine"));
        if (!newEngine)
            error = library.errorString();
        // Never unloaded: engines made by it live in its code.
    }
    QuibNewOcrEngine* newEngine = nullptr;
    QString error;
};

} // namespace

std::unique_ptr<OcrEngine> loadOcrEngine()
{
    // A failure is kept too: later calls reuse its error without trying again.
    static const OcrModule module;  // loaded once, also when threads ask at the same moment
    if (!module.newEngine)
        return std::make_unique<UnavailableEngine>(
            QStringLiteral("El reconocimiento de texto no está disponible (%1)").arg(module.error));
    return std::unique_ptr<OcrEngine>(module.newEngine());
}

} // namespace quib
