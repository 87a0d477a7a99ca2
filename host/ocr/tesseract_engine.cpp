// The OCR module: Tesseract behind the OcrEngine interface, loaded by the host on first use.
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
    // Tesseract's OpenMP runtime came with this module, out of the program's global scope.
    static const auto setLevels = [] {
        void* runtime = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
        return runtime ? reinterpret_cast<SetLevels>(dlsym(runtime, "omp_set_max_active_levels")) : nullptr;
    }();
    if (setLevels)
        setLevels(0);
}

struct Utf8Deleter {
    void operator()(char* text) const { delete[] text; }
};

// The text and box of the element at `level` where the iterator stands; nothing when empty.
std::optional<TextLine> textAt(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level)
{
    std::unique_ptr<char, Utf8Deleter> utf8(it.GetUTF8Text(level));
    if (!utf8)
        return std::nullopt;
    const QString text = QString::fromUtf8(utf8.get()).trimmed();
    int left = 0, top = 0, right = 0, bottom = 0;
    if (text.isEmpty() || !it.BoundingBox(level, &left, &top, &right, &bottom))
        return std::nullopt;
    return TextLine{text, QRect(left, top, right - left, bottom - top), {}};
}

class TesseractEngine final : public OcrEngine {
public:
    TesseractEngine();
    ~TesseractEngine() override;
    TesseractEngine(const TesseractEngine&) = delete;
    TesseractEngine& operator=(const TesseractEngine&) = delete;

    std::optional<QString> loadError() const override { return loadError_; }
    std::optional<std::vector<TextLine>> recognize(const uchar* grey, int width, int height,
                                                   int bytesPerLine, int pixelsPerInch) override;

private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    std::optional<QString> loadError_;
};

TesseractEngine::TesseractEngine()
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
    // The reader hands over dark ink on white paper only, so a doubtful word is not tried again
    // in inverted colours.
    api_->SetVariable("tessedit_do_invert", "0");
    // Sparse text has no tables to find, and the recurrent engine places characters itself, so
    // the layout's search for tables and its fixed-pitch test only cost time (and the pitch test
    // cut the last letter off a menu item now and then).
    api_->SetVariable("textord_tabfind_find_tables", "0");
    api_->SetVariable("textord_disable_pitch_test", "1");
    // Keep quiet about images without text; that is an ordinary screen.
    api_->SetVariable("debug_file", "/dev/null");
}

TesseractEngine::~TesseractEngine()
{
    if (api_)
        api_->End();
}

std::optional<std::vector<TextLine>> TesseractEngine::recognize(const uchar* grey, int width,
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
        std::optional<TextLine> line;   // nothing while inside a line without text
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                if (line)
                    lines.push_back(std::move(*line));
                line = textAt(*it, tesseract::RIL_TEXTLINE);
            }
            if (!line)
                continue;
            if (std::optional<TextLine> word = textAt(*it, tesseract::RIL_WORD))
                line->words.push_back({word->text, word->box});
        } while (it->Next(tesseract::RIL_WORD));
        if (line)
            lines.push_back(std::move(*line));
    }
    api_->Clear();
    return lines;
}

} // namespace

} // namespace quib

extern "C" Q_DECL_EXPORT quib::OcrEngine* quib_ocr_new_engine()
{
    return new quib::TesseractEngine();
}
