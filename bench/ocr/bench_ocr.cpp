// Screen text recognition: a dense Spanish screen through the same path as "ocrScreen", against
// the tesseract command line on the same image in the same run.
#include "bench/support/ocr_runs.h"
#include "bench/support/picture_source.h"
#include "bench/support/spanish_page.h"
#include "host/x11/screen_reader.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace quib;
using namespace quib::bench;

namespace {

// Renders one known page and reads it several times through ScreenReader, with the picture taking
// the place of a screen grab, then saves the same image as a PNG for the tesseract command line.
// The medians of both sides are printed together, with word accuracy taken from the last reading.
constexpr int kRuns = 7;

// Picks the VmRSS line out of the process status: 204800 kB there is returned as 200. Gives 0 when
// the file cannot be opened or has no such line.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication, which picks its platform plugin when constructed; a value already
    // in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Page page = renderPage();

    ScreenReader reader(std::make_unique<PictureSource>(page.image));
    const Readings readings = readScreen(reader, kRuns);
    // Taken here so that encoding the PNG is not counted.
    const double rss = residentMb();

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("screen.png"));
    page.image.save(png);
    const Readings cli = runTesseractCli(png, 3);

    std::printf("ocr_ms: %.0f\n", median(readings.wallMs));
    std::printf("ocr_first_ms: %.0f\n", readings.wallMs.front());
    std::printf("ocr_cpu_ms: %.0f\n", median(readings.cpuMs));
    std::printf("ocr_word_accuracy: %.3f\n", wordAccuracy(page, readings.last));
    std::printf("ocr_lines: %zu\n", readings.last.lines.size());
    std::printf("tesseract_cli_ms: %.0f\n", median(cli.wallMs));
    std::printf("tesseract_cli_cpu_ms: %.0f\n", median(cli.cpuMs));
    std::printf("load_average: %.2f\n", loadAverage());
    std::printf("host_rss_after_ocr_mb: %.0f\n", rss);
    return 0;
}
