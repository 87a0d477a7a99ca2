// Renders the character and the speech bubble to PNG files, for looking at them outside the app.
// Usage: render_shots OUTPUT_FOLDER

#include "app/components/bubble.h"
#include "app/components/bubble_text.h"
#include "app/components/pixel_font.h"
#include "app/components/quib_painter.h"
#include "app/components/quib_pill.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using quib::Mood;

constexpr double kScale = 2;   // pixels per logical pixel in the files
constexpr Mood kMoods[] = {Mood::idle,      Mood::talking, Mood::thinking, Mood::sleeping,
                           Mood::listening, Mood::loading, Mood::shocked,  Mood::walking};

// The enum value is the index into the table, so the names must stay in the order of the
// enumerators, and a new mood needs a name here too.
QString moodName(Mood mood)
{
    static const char* const names[] = {"idle",      "talking", "thinking", "sleeping",
                                        "listening", "loading", "shocked",  "walking"};
    return QString::fromLatin1(names[static_cast<int>(mood)]);
}

// The image has twice as many pixels as the logical size each way, and its device pixel ratio lets
// painters keep using logical units. A canvas of 220×190 becomes a file of 440×380.
QImage canvas(QSize logical, QColor fill = Qt::transparent)
{
    QImage image(logical * kScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(fill);
    return image;
}

bool save(const QImage& image, const QDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    if (!image.save(path)) {
        std::fprintf(stderr, "render_shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// A soft backdrop standing in for a desktop, so shadows and borders can be judged.
void paintBackdrop(QPainter& p, QRectF area)
{
    QLinearGradient g(area.topLeft(), area.bottomRight());
    g.setColorAt(0, QColor(0xE9EEF5));
    g.setColorAt(1, QColor(0xD5DEEA));
    p.fillRect(area, g);
}

// Writes 32 single pictures, eight moods at four times, and then one sheet with all of them. A
// failed save is remembered but does not stop the rest.
bool renderMoods(const QDir& dir)
{
    const quib::QuibPainter painter;
    const double times[] = {0.4, 1.3, 2.2, 3.5};
    bool ok = true;
    for (Mood mood : kMoods) {
        for (double t : times) {
            QImage image = canvas({220, 190});
            QPainter p(&image);
            painter.paint(p, mood, t, 220);
            // Ending the painter finishes all drawing before the image is saved.
            p.end();
            ok &= save(image, dir, QStringLiteral("mood-%1-t%2.png").arg(moodName(mood)).arg(t));
        }
    }

    // One sheet: a row per mood, a column per time.
    const QSizeF cell(200, 196);
    // Four columns of 200 and eight rows of 196 make 800×1568 logical pixels, so 1600×3136 in the
    // file.
    const QSize sheetSize(int(cell.width() * std::size(times)), int(cell.height() * std::size(kMoods)));
    QImage sheet = canvas(sheetSize);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackdrop(p, QRectF(QPointF(), sheetSize));
    p.setFont(quib::pixelFont(13, 600));
    for (int row = 0; row < int(std::size(kMoods)); ++row) {
        for (int col = 0; col < int(std::size(times)); ++col) {
            const QPointF origin(col * cell.width(), row * cell.height());
            // Without the save and restore the translations would add up from cell to cell and
            // also shift the labels.
            p.save();
            // A character 150 wide in a cell of 200 leaves 25 on either side.
            p.translate(origin + QPointF(25, 22));
            painter.paint(p, kMoods[row], times[col], 150);
            p.restore();
            p.setPen(QColor(0x5A4A3E));
            // The label starts 160 below the top of the cell and is 24 high, which leaves 12 free
            // below it.
            p.drawText(QRectF(origin + QPointF(0, cell.height() - 36), QSizeF(cell.width(), 24)),
                       Qt::AlignCenter,
                       QStringLiteral("%1  t=%2").arg(moodName(kMoods[row])).arg(times[col]));
        }
    }
    p.end();
    // The save stands before the && so that the sheet is written even when a single picture
    // failed.
    return save(sheet, dir, QStringLiteral("moods-sheet.png")) && ok;
}

// The overlay's corner: a bubble with its tail near the right end, above Quib.
QImage overlayScene(const QString& text, Mood mood, QSize window)
{
    // The widgets are laid out and painted without ever being shown. The layout makes the bubble
    // and the pill children of this root, which deletes them when it goes out of scope.
    QWidget root;
    root.setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch takes the spare height above the bubble and so pushes both widgets down to the
    // bottom edge.
    column->addStretch();
    auto* bubble = new quib::Bubble(text);
    column->addWidget(bubble, 0, Qt::AlignRight);
    auto* pill = new quib::QuibPill(mood, 150);
    pill->setHeadroom(quib::QuibPill::fullHeadroom(150));
    column->addWidget(pill, 0, Qt::AlignRight);
    // The window's size is set from outside; the layout fits into it.
    root.setFixedSize(window);
    // No window is shown and no event loop runs, so the layout has to be applied by hand before
    // the widgets are painted.
    column->activate();

    QImage image = canvas(window);
    QPainter p(&image);
    paintBackdrop(p, QRectF(QPointF(), window));
    // DrawChildren alone leaves out the root's own background, which would otherwise be painted
    // over the backdrop.
    root.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A setup card: a centred bubble over a centred Quib.
QImage setupScene(const QString& text, Mood mood)
{
    const QSize window(600, 420);
    QWidget root;
    root.setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(0);
    auto* bubble = new quib::Bubble;
    bubble->setCentered(true);
    auto* line = new quib::BubbleText(text);
    line->setFont(quib::pixelFont(16.5, 600));
    line->setAlignment(Qt::AlignHCenter);
    bubble->setContent(line);
    column->addWidget(bubble, 0, Qt::AlignHCenter);
    auto* pill = new quib::QuibPill(mood, 170);
    pill->setHeadroom(quib::QuibPill::fullHeadroom(170));
    column->addWidget(pill, 0, Qt::AlignHCenter);
    // Here the stretch comes last, so the bubble and Quib stay at the top, below the margin of 40.
    column->addStretch();
    root.setFixedSize(window);
    column->activate();

    QImage image = canvas(window);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient card(0, 0, 0, window.height());
    card.setColorAt(0, QColor(0xFFF4EA));
    card.setColorAt(1, QColor(0xFFE7D6));
    p.setPen(Qt::NoPen);
    p.setBrush(card);
    // The canvas starts transparent, so the area outside the rounded corners stays transparent in
    // the file.
    p.drawRoundedRect(QRectF(QPointF(), window), 28, 28);
    root.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The three overlay scenes share one window size, so a short, a wrapped and a heard text can be
// compared directly. As with the moods, every scene is rendered even after a failed save.
bool renderBubbles(const QDir& dir)
{
    bool ok = true;
    ok &= save(overlayScene(QStringLiteral("¡Hola de nuevo, Ana! ¿En qué te ayudo?"), Mood::talking,
                            {400, 360}),
               dir, QStringLiteral("bubble-overlay-short.png"));
    ok &= save(overlayScene(QStringLiteral("He abierto Safari y he buscado recetas de tortilla de "
                                           "patatas. La primera tiene muy buena pinta 🍳"),
                            Mood::idle, {400, 360}),
               dir, QStringLiteral("bubble-overlay-long.png"));
    ok &= save(overlayScene(QStringLiteral("🎙  abre safari"), Mood::listening, {400, 360}), dir,
               QStringLiteral("bubble-overlay-heard.png"));
    ok &= save(setupScene(QStringLiteral("¡Hola! Soy Quib 👋 Voy a ser tu ayudante de escritorio."),
                          Mood::talking),
               dir, QStringLiteral("bubble-setup.png"));
    ok &= save(setupScene(QStringLiteral("Un momento…"), Mood::loading), dir,
               QStringLiteral("bubble-setup-short.png"));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when the QApplication is created, so the default must be set before
    // that. A value already in the environment wins, which allows rendering with another platform
    // plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The count is checked after the QApplication exists because it removes the options that Qt
    // itself understands from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_shots OUTPUT_FOLDER\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "render_shots: cannot create %s\n", argv[1]);
        return 1;
    }
    // The single & evaluates both sides, so the bubbles are rendered even when a mood picture
    // could not be written.
    const bool ok = renderMoods(dir) & renderBubbles(dir);
    return ok ? 0 : 1;
}
