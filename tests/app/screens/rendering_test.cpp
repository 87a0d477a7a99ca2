// What the screens look like: each one against its reviewed reference image, and the colour
// that text is drawn in.
#include "app/app.h"
#include "app/screens/theme.h"
#include "app/services/settings.h"
#include "tests/app/controller/controller_fixture.h"
#include "tests/app/screens/screen_gallery.h"
#include "tests/app/screens/screen_helpers.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>

using namespace quib;
using namespace quib::test;

namespace {

// Draws the whole gallery and compares each picture with a stored PNG, then separately measures
// the colour of text on live screens. The gallery hands over one picture at a time, and a mismatch
// is recorded without stopping the run, so one run reports all the pictures that differ. Failing
// pictures are saved in a temporary folder, with a marked copy when only pixels differ. The colour
// test needs no references: it takes the darkest opaque pixel of a text widget as its ink.
const QString kRefresh = QStringLiteral(
    "If the change is intended, look at the new pictures, then refresh the references and commit them:\n"
    "  cmake --build build --target render_screens && build/bin/render_screens --refresh");

// A pixel differs when one of its channels differs by more than this; a render differs when
// more than kMaxDifferentPixels do. Runs draw identical pictures; this only forgives rounding.
constexpr int kChannelTolerance = 12;
// The limit itself still passes: 20 different pixels are accepted, 21 fail.
constexpr int kMaxDifferentPixels = 20;

// The pixels of `drawn` that differ from `reference`, painted red over a faded `drawn`.
struct Comparison {
    int different = 0;
    QImage marked;
};

// Both pictures must have the same size, because `reference` is read at the coordinates of
// `drawn`. The caller checks that first.
Comparison compare(const QImage& drawn, const QImage& reference)
{
    // Both go to one format without premultiplied alpha, so the channel values are comparable
    // whatever format the PNG was loaded in.
    const QImage a = drawn.convertToFormat(QImage::Format_ARGB32);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
    Comparison out;
    out.marked = a;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The largest single channel difference counts, not the sum. Red 100 against 112 gives
            // 12 and still matches; 100 against 113 gives 13 and differs.
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d > kChannelTolerance) {
                ++out.different;
                out.marked.setPixel(x, y, qRgba(255, 0, 0, 255));
            } else {
                // A quarter of the alpha fades the matching pixels, 255 becoming 63, so the red
                // ones stand out.
                out.marked.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), qAlpha(p) / 4));
            }
        }
    }
    return out;
}

} // namespace

TEST(ScreenRendering, EachScreenMatchesItsReviewedReferenceImage)
{
    // QUIB_SOURCE_DIR must name the root of the source tree; without it the references are looked
    // for under /tests.
    const QDir references(qEnvironmentVariable("QUIB_SOURCE_DIR") + "/tests/app/screens/references");
    const QDir drawnDir(QDir::temp().filePath("quib-screen-renders"));
    drawnDir.mkpath(".");
    QStringList drawn;
    renderGallery([&](const QString& name, const QImage& image) {
        drawn << name;
        const QImage reference(references.filePath(name + ".png"));
        const QString mine = drawnDir.filePath(name + ".png");
        // A null image means the PNG is absent or unreadable. The return leaves only this
        // callback, and the gallery goes on to the next picture.
        if (reference.isNull()) {
            image.save(mine);
            ADD_FAILURE() << name.toStdString() << " has no reference image (drawn: " << mine.toStdString()
                          << ").\n" << kRefresh.toStdString();
            return;
        }
        if (reference.size() != image.size()) {
            image.save(mine);
            ADD_FAILURE() << name.toStdString() << " is drawn at another size than its reference (drawn: "
                          << mine.toStdString() << ").\n" << kRefresh.toStdString();
            return;
        }
        const Comparison c = compare(image, reference);
        if (c.different > kMaxDifferentPixels) {
            const QString marked = drawnDir.filePath(name + "-differences.png");
            image.save(mine);
            c.marked.save(marked);
            ADD_FAILURE() << name.toStdString() << " differs from its reference in " << c.different
                          << " pixels (drawn: " << mine.toStdString() << ", differences in red: "
                          << marked.toStdString() << ").\n" << kRefresh.toStdString();
        }
    });
    // Keeps a gallery that draws too little from passing. The fixed shots number 18, and the
    // settings add at least one page and the reset dialog, which makes 20.
    EXPECT_GE(drawn.size(), 20);
    // The opposite direction: a renamed screen, or a settings view that now needs fewer pages,
    // leaves a PNG that no picture uses.
    for (const QString& file : references.entryList({"*.png"}, QDir::Files))
        EXPECT_TRUE(drawn.contains(QFileInfo(file).completeBaseName()))
            << file.toStdString() << " is the reference of no screen any more: delete it";
}

namespace {

// The darkest pixel of the widget's picture: where a glyph's stroke covers a pixel fully, the
// text's own colour.
QRgb darkestPixel(QWidget& w)
{
    const QImage image = w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // White is the starting point, so a widget with no opaque pixel darker than white returns
    // white. The method suits dark text on a lighter ground only.
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 255 && qGray(p) < qGray(darkest))
                darkest = p;
        }
    return darkest;
}

class TextInk : public ControllerFixture {};

} // namespace

// Text with no colour of its own takes the theme's dark brown, not black, on every screen.
TEST_F(TextInk, TextWithoutAColourOfItsOwnIsDrawnInTheThemesInk)
{
    const QColor ink = QColor::fromRgba(Theme::kInk);
    c->settings.update([&] { c->settings.name = QStringLiteral("Ana"); });
    const auto check = [&](const char* screen) {
        // A new view for each screen, built from the phase and fields that the caller has just set
        // on the controller.
        QuibApp app(*c);
        showAndPaint(app, {640, 780});
        int checked = 0;
        for (QWidget* w : app.findChildren<QWidget*>()) {
            const bool text = (qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->text().isEmpty()) ||
                              (qobject_cast<QLineEdit*>(w) && !static_cast<QLineEdit*>(w)->text().isEmpty());
            // Widgets given a palette of their own chose their colour, so the theme's ink is not
            // expected of them.
            if (!text || !w->isVisibleTo(&app) || w->testAttribute(Qt::WA_SetPalette))
                continue;
            const QColor drawn = QColor::fromRgb(darkestPixel(*w));
            // Here the three channel differences are added up: 4 in each gives 12 and passes, 5, 4
            // and 4 give 13 and fail.
            EXPECT_LE(std::abs(drawn.red() - ink.red()) + std::abs(drawn.green() - ink.green()) +
                          std::abs(drawn.blue() - ink.blue()), 12)
                << screen << ": " << w->metaObject()->className() << " drawn in " << drawn.name().toStdString();
            ++checked;
        }
        // Without this, a screen where no widget qualified would pass with nothing measured.
        EXPECT_GT(checked, 0) << screen;
    };
    c->phase = Phase::setup;
    check("name and permissions");
    c->phase = Phase::download;
    c->downloadStatus = QStringLiteral("Descargando Quib Equilibrado…");
    check("download");
    c->phase = Phase::ready;
    c->settingsOpen = true;
    check("settings");
}
