#include "host/x11/ocr_engine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

namespace quib {

namespace {

// The engine's recurrent layers open a team of OpenMP threads per time step; on a busy machine
// their spinning costs more than it gives. We run several engines side by side instead, so each
// of our threads keeps its OpenMP regions to itself. The setting belongs to the calling thread.
void keepOpenMpToThisThread()
{
    using SetLevels = void (*)(int);
    static const auto setLevels =
        reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setLevels)
        setLevels(0);
}

struct Utf8Deleter {
    void operator()(char* text) const { delete[] text; }
};

} // namespace

OcrEngine::OcrEngine()
    : api_(std::make_unique<tesseract::TessBaseAPI>())
{
    keepOpenMpToThisThread();
    if (api_->Init(nullptr, kLanguages, tesseract::OEM_LSTM_ONLY) != 0) {
        loadError_ = QStringLiteral("No se pudieron cargar los idiomas de reconocimiento (%1)")
                         .arg(QLatin1String(kLanguages));
        api_.reset();
        return;
    }
    // A screen is labels, menus and panes side by side rather than a page: sparse text keeps
    // items that merely share a height apart, so the centre of a line is on its text.
    api_->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    // Keep quiet about images without text; that is an ordinary screen.
    api_->SetVariable("debug_file", "/dev/null");
}

OcrEngine::~OcrEngine()
{
    if (api_)
        api_->End();
}

std::optional<std::vector<TextLine>> OcrEngine::recognize(const uchar* grey, int width,
                                                          int height, int bytesPerLine,
                                                          int pixelsPerInch)
{
    if (!api_ || width <= 0 || height <= 0)
        return std::nullopt;
    keepOpenMpToThisThread();
    api_->SetImage(grey, width, height, 1, bytesPerLine);
    api_->SetSourceResolution(pixelsPerInch);
    if (api_->Recognize(nullptr) != 0) {
        api_->Clear();
        return std::nullopt;
    }
    std::vector<TextLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it) {
        do {
            std::unique_ptr<char, Utf8Deleter> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!utf8)
                continue;
            const QString text = QString::fromUtf8(utf8.get()).trimmed();
            int left = 0, top = 0, right = 0, bottom = 0;
            if (text.isEmpty() || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            lines.push_back({text, QRect(left, top, right - left, bottom - top)});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api_->Clear();
    return lines;
}

} // namespace quib
