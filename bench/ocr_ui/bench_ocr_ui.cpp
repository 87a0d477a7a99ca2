// Reading interface-like screens: dialogs, editors, mail, web pages, settings, files, a terminal
// and a form, each with known texts and click targets. Every screen goes through the same path
// as "ocrScreen"; every target through the executor's choice of line and click point; the
// tesseract command line reads the same screens in the same run as the time reference.
#include "app/services/agent/click_target.h"
#include "bench/support/ocr_runs.h"
#include "bench/support/picture_source.h"
#include "host/x11/screen_reader.h"
#include "tests/fixtures/ui_screens/ui_screens.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace quib;
using namespace quib::bench;
using quib::test::UiScreen;

namespace {

constexpr int kRuns = 3;
constexpr int kCliRuns = 3;

// The words of a text; an ellipsis and three dots are the same thing.
QStringList words(QString text)
{
    text.replace(QChar(0x2026), QStringLiteral("..."));
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Words drawn and words read on a screen: a drawn text counts the words, in order, of the read
// lines that cross its box (a read line may hold several drawn texts side by side).
struct WordCount {
    int drawn = 0;
    int read = 0;
};

WordCount countWords(const UiScreen& screen, const ScreenText& result)
{
    WordCount count;
    for (const quib::test::UiText& drawn : screen.texts) {
        QStringList seen;
        for (const ScreenTextLine& line : result.lines) {
            const QRectF box(line.x, line.y, line.w, line.h);
            const double middle = line.y + line.h / 2;
            if (middle >= drawn.box.top() && middle <= drawn.box.bottom() + 1 && box.intersects(QRectF(drawn.box)))
                seen += words(line.t);
        }
        const QStringList expected = words(drawn.text);
        count.drawn += int(expected.size());
        const int found = commonWords(expected, seen);
        count.read += found;
        if (found < expected.size())
            std::fprintf(stderr, "  %s: read %s as \"%s\"\n", qPrintable(screen.name), qPrintable(drawn.text),
                         qPrintable(seen.join(QLatin1Char(' '))));
    }
    return count;
}

std::vector<OcrLine> asAppLines(const ScreenText& result)
{
    std::vector<OcrLine> lines;
    for (const ScreenTextLine& line : result.lines)
        lines.push_back({line.t, line.x, line.y, line.w, line.h});
    return lines;
}

// Targets whose click point falls inside the element they name.
int countHits(const UiScreen& screen, const ScreenText& result)
{
    const std::vector<OcrLine> lines = asAppLines(result);
    int hits = 0;
    for (const quib::test::UiTarget& target : screen.targets) {
        const std::optional<ClickTarget> aim = findClickTarget(lines, target.say);
        const bool hit = aim && QRectF(target.box).contains(aim->x, aim->y);
        hits += hit ? 1 : 0;
        if (!hit) {
            std::fprintf(stderr, "  %s: \"%s\" %s\n", qPrintable(screen.name), qPrintable(target.say),
                         aim ? qPrintable(QStringLiteral("clicked at %1,%2 on \"%3\"")
                                              .arg(aim->x, 0, 'f', 0)
                                              .arg(aim->y, 0, 'f', 0)
                                              .arg(aim->line->t))
                             : "not found");
        }
    }
    return hits;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;

    WordCount words;
    int targets = 0, hits = 0;
    std::vector<double> readMs, cliMs, ratios, readCpuMs, cliCpuMs, cpuRatios;
    // Screens named on the command line, or all of them.
    QStringList names;
    for (int i = 1; i < argc; ++i)
        names << QString::fromLocal8Bit(argv[i]);
    if (names.isEmpty())
        names = quib::test::uiScreenNames();
    for (const QString& name : names) {
        const UiScreen screen = quib::test::drawUiScreen(name);
        ScreenReader reader(std::make_unique<PictureSource>(screen.image));
        const Readings readings = readScreen(reader, kRuns);
        const QString png = dir.filePath(name + QStringLiteral(".png"));
        screen.image.save(png);
        const Readings cli = runTesseractCli(png, kCliRuns);

        const WordCount screenWords = countWords(screen, readings.last);
        const int screenHits = countHits(screen, readings.last);
        words.drawn += screenWords.drawn;
        words.read += screenWords.read;
        targets += int(screen.targets.size());
        hits += screenHits;
        readMs.push_back(median(readings.wallMs));
        readCpuMs.push_back(median(readings.cpuMs));
        cliMs.push_back(median(cli.wallMs));
        cliCpuMs.push_back(median(cli.cpuMs));
        ratios.push_back(readMs.back() / cliMs.back());
        cpuRatios.push_back(readCpuMs.back() / cliCpuMs.back());
        std::fprintf(stderr, "%s: words %d/%d, targets %d/%zu, %.0f ms (command line %.0f ms, processor %.0f ms)\n",
                     qPrintable(name), screenWords.read, screenWords.drawn, screenHits, screen.targets.size(),
                     readMs.back(), cliMs.back(), cliCpuMs.back());
    }

    std::printf("ui_screens: %lld\n", qlonglong(names.size()));
    std::printf("ui_targets: %d\n", targets);
    std::printf("ui_word_accuracy: %.3f\n", words.drawn ? double(words.read) / words.drawn : 0.0);
    std::printf("ui_click_hit_rate: %.3f\n", targets ? double(hits) / targets : 0.0);
    std::printf("ui_ocr_vs_cli: %.2f\n", median(ratios));
    // Processor time is what a machine busy with other work still compares fairly.
    std::printf("ui_ocr_cpu_vs_cli: %.2f\n", median(cpuRatios));
    std::printf("ui_ocr_ms: %.0f\n", median(readMs));
    std::printf("ui_ocr_cpu_ms: %.0f\n", median(readCpuMs));
    std::printf("tesseract_cli_ms: %.0f\n", median(cliMs));
    std::printf("tesseract_cli_cpu_ms: %.0f\n", median(cliCpuMs));
    std::printf("load_average: %.2f\n", loadAverage());
    return 0;
}
