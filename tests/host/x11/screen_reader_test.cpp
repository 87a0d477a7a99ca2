/*
 * Tests reading text off the screen at three levels: a live X screen, drawn pictures and hand-made
 * lines. On the live screen a helper process shows a window under a label of ours, and the reader
 * must look past the label, then put it back. The picture tests feed ScreenReader through
 * PictureSource, so the expected words and places are known beforehand in points. The
 * TextRecognizer tests call its static functions on lines built in the test, with no recognition
 * involved. Capture answers come through callbacks, so the helpers keep the event loop running
 * until one has arrived.
 */
#include "host/x11/input_synth.h"
#include "host/x11/screen_reader.h"
#include "host/x11/x11_screen_source.h"
#include "tests/support/input_wait.h"

#include <QFont>
#include <QMenu>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quib;

namespace {

// Waits (processing events) for an answer that arrives on the main thread.
template <typename Outcome>
Outcome await(const std::function<void(std::function<void(Outcome)>)>& start)
{
    // Optional, so that Outcome needs no default constructor and "not answered yet" stays distinct
    // from any answer.
    std::optional<Outcome> outcome;
    start([&](Outcome o) { outcome = std::move(o); });
    // The condition also holds if start answered before returning. ASSERT macros need a void
    // function, so a timeout throws instead, and gtest reports the exception as a failure of the
    // running test.
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 60000))
        throw std::runtime_error("no answer");
    return std::move(*outcome);
}

// A capture error becomes an exception carrying its code and message, so the tests that expect
// text can use the result directly.
ScreenText readText(ScreenReader& reader)
{
    auto outcome = await<OcrOutcome>([&](auto done) { reader.readText(done); });
    if (auto* error = std::get_if<CaptureError>(&outcome))
        throw std::runtime_error(qPrintable(error->code + QLatin1Char(' ') + error->message));
    return std::get<ScreenText>(outcome);
}

// Matches the whole text exactly, accents included, and gives null if no line has it. The pointer
// leads into result.lines, so the caller must keep that ScreenText alive and unchanged while using
// it.
const ScreenTextLine* findLine(const ScreenText& result, const QString& text)
{
    for (const ScreenTextLine& line : result.lines) {
        if (line.t == text)
            return &line;
    }
    return nullptr;
}

// One recognised line per row; it serves mostly to show in a failure message what was read
// instead.
QString allText(const ScreenText& result)
{
    QStringList texts;
    for (const ScreenTextLine& line : result.lines)
        texts << line.t;
    return texts.join(QLatin1Char('\n'));
}

// A screen made of a given picture.
class PictureSource final : public ScreenSource {
public:
    explicit PictureSource(QImage image, double pixelsPerPoint = 1, bool allowed = true)
        : image_(std::move(image)), pixelsPerPoint_(pixelsPerPoint), allowed_(allowed) {}
    // Only reports the permission. grab() does not look at it, so a reader that skipped this
    // question would be caught by the grabs counter.
    bool canCapture() const override { return allowed_; }
    void grab(std::function<void(GrabOutcome)> done) override
    {
        ++grabs;
        // The size in points is derived from the pixels: 2000 x 920 pixels at 2 per point make a
        // screen of 1000 x 460 points.
        Screenshot shot{image_, pixelsPerPoint_, QSizeF(image_.size()) / pixelsPerPoint_};
        // Answers from the event loop, after grab() has returned, as a real capture may. The
        // lambda owns its callback and picture, so it needs nothing from this object when it runs.
        QTimer::singleShot(0, [done = std::move(done), shot] { done(shot); });
    }
    int grabs = 0;

private:
    QImage image_;
    double pixelsPerPoint_;
    bool allowed_;
};

struct DrawnLine {
    QString text;
    QPoint topLeftPt;
};

// Draws 16-pixel black text on white, with positions given in points.
QImage drawPage(QSize sizePt, double scale, const std::vector<DrawnLine>& lines)
{
    // The image is sized in pixels, while the scaled painter below takes points, so one set of
    // lines serves any density.
    QImage image(sizePt * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Text is centred vertically in a box 24 points high, so its middle lies 12 points below
    // topLeftPt. The position checks rely on that 12.
    for (const DrawnLine& line : lines)
        painter.drawText(QRect(line.topLeftPt, QSize(600, 24)), Qt::AlignLeft | Qt::AlignVCenter, line.text);
    return image;
}

// No window manager or compositor here, and a busy machine: the window under the overlay gets
// a generous moment to repaint once the overlay is gone.
constexpr std::chrono::milliseconds kRepaintSettle{1000};

} // namespace

// Another application's window with text and a button, under an overlay of ours that hides
// the text. Reading the screen must see through the overlay, and a click on the centre of a
// recognised line must reach that application.
class X11ScreenReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A separate process, because the windows of this one are hidden during a capture and its
        // text would vanish with them.
        app_.start(QStringLiteral(X11_TEST_APP),
                   {QStringLiteral("200"), QStringLiteral("150"),
                    QStringLiteral("Buenos días, señor Martínez"), QStringLiteral("Aceptar")});
        ASSERT_TRUE(app_.waitForStarted());
        // The helper's window has to be up before the overlay is shown over it. Reading "ready"
        // here also leaves the output empty, so the next line can only report what happens later.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app_.canReadLine(); }, 20000));
        ASSERT_EQ(app_.readLine().trimmed(), "ready");

        // Without a frame the geometry set below is exactly the area covered.
        overlay_.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        overlay_.setStyleSheet(QStringLiteral("background: #ffe0a0; color: black;"));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(30);
        overlay_.setFont(font);
        overlay_.setText(QStringLiteral("PANEL PROPIO QUIB"));
        // Covers x 180 to 919 and y 140 to 229, which takes in the greeting's whole expected
        // place.
        overlay_.setGeometry(180, 140, 740, 90);   // right over the other window's text
        overlay_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay_));
    }

    void TearDown() override
    {
        // Killed and waited for, so that its window does not linger into the next test and the
        // QProcess is not destroyed while still running.
        app_.kill();
        app_.waitForFinished();
    }

    QProcess app_;
    QLabel overlay_;
};

TEST_F(X11ScreenReaderTest, ReadsTextUnderOurOverlayAndClicksWhatItRead)
{
    // VisibleTopLevelWidgets is what takes our own windows off the screen for the capture; the
    // second argument is the time allowed for what lay beneath to repaint.
    ScreenReader reader(std::make_unique<X11ScreenSource>(std::make_unique<VisibleTopLevelWidgets>(),
                                                          kRepaintSettle));
    ASSERT_TRUE(reader.canCapture());
    const ScreenText result = readText(reader);

    // Fixed numbers: these tests need an X screen of 1440 x 900.
    EXPECT_EQ(result.width, 1440);
    EXPECT_EQ(result.height, 900);
    const ScreenTextLine* greeting = findLine(result, QStringLiteral("Buenos días, señor Martínez"));
    ASSERT_NE(greeting, nullptr) << qPrintable(allText(result));
    EXPECT_NEAR(greeting->x, 211, 8);   // the label's text begins inside the window's margins
    EXPECT_GT(greeting->y, 150);
    EXPECT_LT(greeting->y + greeting->h, 230);
    // Any part of the overlay's own text here would mean that the picture was taken before the
    // overlay had gone.
    EXPECT_FALSE(allText(result).contains(QStringLiteral("PROPIO"))) << qPrintable(allText(result));
    // Hiding lasts only for the capture; the overlay must be back once the answer has arrived.
    EXPECT_TRUE(overlay_.isVisible());
    // Lines come sorted by their top edge; equal tops are allowed.
    for (size_t i = 1; i < result.lines.size(); ++i)
        EXPECT_LE(result.lines[i - 1].y, result.lines[i].y);

    const ScreenTextLine* button = findLine(result, QStringLiteral("Aceptar"));
    ASSERT_NE(button, nullptr) << qPrintable(allText(result));
    auto input = makeX11InputSynth();
    // The line's box goes to clickAt without conversion, which shows that the reader's points and
    // the click coordinates are the same. The overlay is visible again by now, so the button must
    // lie clear of it.
    ASSERT_TRUE(test::clickAt(*input, button->x + button->w / 2, button->y + button->h / 2, ClickKind::Single));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_.canReadLine(); }, 10000));
    EXPECT_EQ(app_.readLine().trimmed(), "clicked");
}

TEST_F(X11ScreenReaderTest, CapturesPngAtTwiceThePointSizeWithoutOurWindows)
{
    ScreenReader reader(std::make_unique<X11ScreenSource>(std::make_unique<VisibleTopLevelWidgets>(),
                                                          kRepaintSettle));
    auto outcome = await<PngOutcome>([&](auto done) { reader.capturePng(done); });
    // Two separate checks: first that the outcome is no CaptureError, then that the optional
    // inside really holds a picture.
    ASSERT_TRUE(std::holds_alternative<std::optional<QByteArray>>(outcome));
    const auto& png = std::get<std::optional<QByteArray>>(outcome);
    ASSERT_TRUE(png.has_value());
    ASSERT_TRUE(png->startsWith("\x89PNG"));
    const QImage image = QImage::fromData(*png, "PNG");
    // Twice 1440 x 900. The point probed next, (850, 160), lies inside the overlay and well to the
    // right of the greeting, so it is doubled as well to find its pixel.
    EXPECT_EQ(image.size(), QSize(2880, 1800));
    // Where the overlay is drawn, the picture shows the other window's white background.
    EXPECT_EQ(QColor(image.pixel(2 * 850, 2 * 160)), QColor(Qt::white));
}

TEST(ScreenReader, LinesOfBothBandsComeBackInPointsTopFirst)
{
    // A 2x picture (like a high-density display) with lines spread over the whole height, so
    // each band of the recognizer holds some; two lines share a height at the far left and right.
    std::vector<DrawnLine> drawn;
    const QStringList words{QStringLiteral("manzana roja"), QStringLiteral("pera verde"),
                            QStringLiteral("ciruela negra"), QStringLiteral("uva blanca"),
                            QStringLiteral("limón amarillo"), QStringLiteral("higo morado")};
    // Tops fall at 30, 100, 170, 240, 310 and 380 points, which spreads the words over the
    // 460-point page.
    for (int i = 0; i < words.size(); ++i)
        drawn.push_back({words[i], QPoint(40, 30 + i * 70)});
    // Same height as "ciruela negra", at 170, but 660 points further right: the two must stay
    // separate lines.
    drawn.push_back({QStringLiteral("naranja dulce"), QPoint(700, 30 + 2 * 70)});
    ScreenReader reader(std::make_unique<PictureSource>(drawPage(QSize(1000, 460), 2.0, drawn), 2.0));

    const ScreenText result = readText(reader);
    EXPECT_EQ(result.width, 1000);
    EXPECT_EQ(result.height, 460);
    // An exact count, so a line read in both bands and reported twice fails here even though each
    // text is found.
    ASSERT_EQ(result.lines.size(), drawn.size()) << qPrintable(allText(result));
    for (const DrawnLine& line : drawn) {
        const ScreenTextLine* found = findLine(result, line.text);
        ASSERT_NE(found, nullptr) << qPrintable(line.text) << "\n" << qPrintable(allText(result));
        // Recognition happens on a 2000-pixel-wide picture; a box left in pixels would put x at
        // about 80 instead of 40.
        EXPECT_NEAR(found->x, line.topLeftPt.x(), 4);
        EXPECT_NEAR(found->y + found->h / 2, line.topLeftPt.y() + 12, 5);
    }
    for (size_t i = 1; i < result.lines.size(); ++i)
        EXPECT_LE(result.lines[i - 1].y, result.lines[i].y);
}

// Letters far taller than body text, on a page and on coloured areas, with body text beside
// them; on an ordinary screen and on one of two pixels per point.
TEST(ScreenReader, LargeTextIsReadLikeBodyText)
{
    // One text with the area it stands on. Each text is centred in its box, so the box gives the
    // expected position too.
    struct Drawn {
        QString text;
        QRect box; // points
        // Font height in the painter's units, before scaling: 64 is drawn 128 pixels high on the
        // denser screen.
        int px;
        bool bold;
        QColor ink, area;
    };
    struct Case {
        const char* what;
        std::vector<Drawn> texts;
    };
    // Near-black ink for the texts on white; those on coloured areas are white.
    const QColor dark(0x24, 0x24, 0x24);
    // Each case pairs large letters with one text of 13 to 15 pixels, so neither size may be read
    // at the other's expense. A white area on the white page leaves no visible edge.
    const std::vector<Case> cases{
        {"a 48-point heading over a small label",
         {{QStringLiteral("ZANAHORIA 4729 MARTES"), QRect(40, 60, 900, 90), 64, true, dark, Qt::white},
          {QStringLiteral("Nota de la reunión"), QRect(40, 170, 400, 24), 14, false, dark, Qt::white}}},
        {"large labels on coloured buttons",
         {{QStringLiteral("Aceptar"), QRect(40, 40, 420, 150), 48, true, Qt::white, QColor(0x16, 0xa3, 0x4a)},
          {QStringLiteral("Cancelar"), QRect(500, 40, 420, 150), 48, true, Qt::white, QColor(0xdc, 0x26, 0x26)},
          {QStringLiteral("Pulsa un botón para seguir"), QRect(40, 220, 400, 24), 15, false, dark, Qt::white}}},
        {"a slide title on a dark band",
         {{QStringLiteral("Resultados del trimestre"), QRect(0, 20, 1400, 140), 80, true, Qt::white,
           QColor(0x1e, 0x3a, 0x5f)},
          {QStringLiteral("Comité de dirección"), QRect(40, 200, 400, 24), 13, false, dark, Qt::white}}},
    };
    // The same layouts at both densities: expected positions stay in points and do not change with
    // the scale.
    for (const double scale : {1.0, 2.0}) {
        for (const Case& c : cases) {
            // Names the case and scale in any failure below, since the loops share the same
            // checks.
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(int(scale)) + " px/pt");
            QImage image(QSize(1400, 260) * scale, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            for (const Drawn& d : c.texts) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(d.area);
                painter.drawRoundedRect(d.box, 16, 16);
                QFont font(QStringLiteral("DejaVu Sans"));
                font.setPixelSize(d.px);
                font.setBold(d.bold);
                painter.setFont(font);
                painter.setPen(d.ink);
                painter.drawText(d.box, Qt::AlignCenter, d.text);
            }
            // The painter is still in scope, so it is ended by hand before the finished image is
            // handed to the source.
            painter.end();
            ScreenReader reader(std::make_unique<PictureSource>(image, scale));
            const ScreenText result = readText(reader);
            // Each text once, as one line.
            EXPECT_EQ(result.lines.size(), c.texts.size()) << qPrintable(allText(result));
            for (const Drawn& d : c.texts) {
                const ScreenTextLine* found = findLine(result, d.text);
                // Leaves the whole test, remaining cases included, because the checks below would
                // dereference a null pointer.
                ASSERT_NE(found, nullptr) << qPrintable(d.text) << "\n" << qPrintable(allText(result));
                // Centres are compared, not edges, since the box is much larger than the letters.
                // For the first heading the centre is (489, 104), with 12 points allowed either
                // way.
                EXPECT_NEAR(found->x + found->w / 2, d.box.center().x(), 12) << qPrintable(d.text);
                EXPECT_NEAR(found->y + found->h / 2, d.box.center().y(), 12) << qPrintable(d.text);
            }
        }
    }
}

TEST(TextRecognizer, TheLargeReadingReplacesOnlyWhatItReadsBetter)
{
    // Lines without words: merging has only their text and box to go by here.
    const auto line = [](const char* text, QRect box) { return TextLine{QString::fromUtf8(text), box, {}}; };
    // "4" and "A" are fragments of one heading: their boxes lie inside the large reading's box,
    // which spans x 100 to 700 and y 90 to 180.
    const std::vector<TextLine> first{line("Archivo", QRect(0, 0, 60, 20)), line("4", QRect(300, 100, 40, 60)),
                                      line("A", QRect(520, 100, 40, 60)), line("Título grande", QRect(0, 300, 500, 60)),
                                      line("pie", QRect(0, 500, 30, 20))};
    // "Titulo grand" covers nearly the same place as the first reading's title but has lost an
    // accent and a letter, so it must not win. "NUEVO", at y 400, overlaps nothing and belongs
    // between the title at 300 and the footer at 500.
    const std::vector<TextLine> large{line("ZANAHORIA 4729 MARTES", QRect(100, 90, 600, 90)),
                                      line("Titulo grand", QRect(0, 290, 500, 80)),
                                      line("NUEVO", QRect(0, 400, 200, 80))};
    std::vector<QString> texts;
    for (const TextLine& l : TextRecognizer::mergeLargeText(first, large))
        texts.push_back(l.text);
    // The heading takes the place of the pieces read of it; a title the first reading had whole
    // stays as it was; what only the large reading saw comes in by its height.
    EXPECT_EQ(texts, (std::vector<QString>{"Archivo", "ZANAHORIA 4729 MARTES", "Título grande", "NUEVO", "pie"}));
}

TEST(ScreenReader, BlankScreenHasNoLines)
{
    QImage blank(800, 500, QImage::Format_RGB32);
    // One dark colour with nothing on it. An empty result is a proper answer and not an error, and
    // it still carries the screen's size.
    blank.fill(QColor(40, 44, 52));
    ScreenReader reader(std::make_unique<PictureSource>(blank));
    const ScreenText result = readText(reader);
    EXPECT_EQ(result.width, 800);
    EXPECT_EQ(result.height, 500);
    EXPECT_TRUE(result.lines.empty()) << qPrintable(allText(result));
}

TEST(ScreenReader, WithoutPermissionAnswersAtOnceWithoutCapturing)
{
    auto source = std::make_unique<PictureSource>(QImage(10, 10, QImage::Format_RGB32), 1, false);
    // The reader takes ownership on the next line, so this plain pointer is kept to read the
    // counter later; it is valid as long as the reader lives.
    PictureSource* picture = source.get();
    ScreenReader reader(std::move(source));
    std::vector<CaptureError> errors;
    // std::get throws if the outcome is anything but an error, so an unexpected success fails the
    // test too.
    reader.readText([&](OcrOutcome o) { errors.push_back(std::get<CaptureError>(o)); });
    reader.capturePng([&](PngOutcome o) { errors.push_back(std::get<CaptureError>(o)); });
    ASSERT_EQ(errors.size(), 2u);   // inside the calls
    for (const CaptureError& error : errors) {
        EXPECT_EQ(error.code, "NO_PERMISSION");
        EXPECT_EQ(error.message, QStringLiteral("Falta el permiso de Grabación de pantalla"));
    }
    // The refusal has to come from canCapture(), before any picture is asked for.
    EXPECT_EQ(picture->grabs, 0);
}

TEST(TextRecognizer, SplitsALineWhereItsWordsStandWellApart)
{
    // Words laid out left to right: each character 10 px wide, `gap` px before the next word.
    auto laidOut = [](const std::vector<std::pair<QString, int>>& words) {
        TextLine line;
        int x = 100;
        for (const auto& [text, gap] : words) {
            // Tops differ by up to 2 px with the word's length, as real word boxes do: "Ver"
            // starts at 50, "Archivo" at 51 and "Ayuda" at 52. Splitting must not depend on equal
            // tops.
            const QRect box(x, 50 + int(text.size() % 3), int(text.size()) * 10, 20);
            line.words.push_back({text, box});
            line.box |= box;
            line.text += (line.text.isEmpty() ? QString() : QStringLiteral(" ")) + text;
            // "Archivo" is 70 px wide from x 100, so with a gap of 30 "Editar" starts at 200. The
            // gap after a last word has no effect.
            x += box.width() + gap;
        }
        line.box.setTop(46);   // the engine's line box reaches a little higher than its words
        return line;
    };
    struct Case {
        std::vector<std::pair<QString, int>> words;
        QStringList items;
    };
    // With characters 10 px wide, gaps of 6 and 12 keep words together, while 25, 30 and 40 part
    // them. The fixed-width case holds both kinds in one line, so the split has to be decided gap
    // by gap.
    const std::vector<Case> cases{
        {{{"Archivo", 30}, {"Editar", 30}, {"Ver", 30}, {"Ayuda", 0}}, {"Archivo", "Editar", "Ver", "Ayuda"}},
        {{{"una", 6}, {"frase", 6}, {"corriente", 6}, {"sigue", 0}}, {"una frase corriente sigue"}},
        // Words set in a fixed-width font: one space is a whole character, two are a column.
        {{{"total", 12}, {"24", 25}, {"mayo", 0}}, {"total 24", "mayo"}},
        {{{"Empieza", 6}, {"gratis", 40}, {"Ver", 6}, {"demostración", 0}}, {"Empieza gratis", "Ver demostración"}},
        {{{"Guardar", 0}}, {"Guardar"}},
    };
    for (const Case& c : cases) {
        const TextLine line = laidOut(c.words);
        const std::vector<TextLine> items = TextRecognizer::splitAtWideGaps(line);
        QStringList texts;
        for (const TextLine& item : items)
            texts << item.text;
        EXPECT_EQ(texts, c.items) << qPrintable(line.text);
        // Carries the right edge of the previous item, so the loop also proves that the items run
        // left to right without overlapping.
        int left = line.box.left();
        for (const TextLine& item : items) {
            // Top and height come from the whole line, which starts at 46, and not from the words,
            // which start at 50 or lower. Only the left and right edges are narrowed to the item's
            // own words.
            EXPECT_EQ(item.box.top(), line.box.top());
            EXPECT_EQ(item.box.height(), line.box.height());
            EXPECT_GE(item.box.left(), left);
            EXPECT_EQ(item.box.left(), item.words.front().box.left());
            EXPECT_EQ(item.box.right(), item.words.back().box.right());
            left = item.box.right();
        }
    }
    // Without words to go by, a line stays as the engine gave it.
    const TextLine plain{QStringLiteral("Archivo   Editar"), QRect(0, 0, 200, 20), {}};
    // Three spaces in the text alone do not cause a split, because gaps are measured between word
    // boxes. The size is asserted first, as front() needs an element.
    ASSERT_EQ(TextRecognizer::splitAtWideGaps(plain).size(), 1u);
    EXPECT_EQ(TextRecognizer::splitAtWideGaps(plain).front().box, plain.box);
}

TEST(VisibleTopLevelWidgets, HidesOurWindowsAndBringsBackAllButMenus)
{
    // alreadyHidden is never shown, so it must be missing from the ids and must stay hidden after
    // restore().
    QWidget window, alreadyHidden;
    window.setGeometry(50, 50, 200, 100);
    window.show();
    QMenu menu;
    menu.addAction(QStringLiteral("Ajustes"));
    // popup() returns at once, unlike exec(), so the menu is still open when hide() is called.
    menu.popup(QPoint(400, 400));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

    VisibleTopLevelWidgets ours;
    std::vector<unsigned long> ids = ours.hide();
    // Both lists are sorted, so the test does not depend on the order in which the windows are
    // hidden.
    std::sort(ids.begin(), ids.end());
    std::vector<unsigned long> expected{window.winId(), menu.winId()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(menu.isVisible());

    ours.restore();
    EXPECT_TRUE(window.isVisible());
    // With this attribute set, show() does not activate a window. Left behind after restore(), it
    // would keep later calls of show() from bringing the window to the keyboard.
    EXPECT_FALSE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    // A menu is left closed, though its id was among those hidden.
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(alreadyHidden.isVisible());
}
