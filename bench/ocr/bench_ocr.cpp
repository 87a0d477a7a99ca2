// Screen text recognition: a dense Spanish screen through the same path as "ocrScreen", against
// the tesseract command line on the same image in the same run.
#include "bench/ocr/spanish_text.h"
#include "bench/support/ocr_runs.h"
#include "bench/support/picture_source.h"
#include "host/x11/screen_reader.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace quib;
using namespace quib::bench;

namespace {

constexpr int kWidthPt = 1440;
constexpr int kHeightPt = 900;
constexpr int kLines = 60;
constexpr double kLinePitchPx = 14.8;
constexpr int kTopPx = 6;
constexpr int kRuns = 7;

struct Page {
    QImage image;
    std::vector<QStringList> lines;   // the words of each line
};

Page renderPage()
{
    const QStringList words = QString::fromUtf8(kSpanishText)
                                  .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    Page page;
    page.image = QImage(kWidthPt, kHeightPt, QImage::Format_RGB32);
    page.image.fill(Qt::white);
    QPainter painter(&page.image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (int i = 0; i < kLines; ++i) {
        const QStringList line = words.mid(int(words.size()) * i / kLines,
                                           int(words.size()) * (i + 1) / kLines - int(words.size()) * i / kLines);
        page.lines.push_back(line);
        const QRectF box(24, kTopPx + i * kLinePitchPx, kWidthPt - 48, kLinePitchPx);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line.join(QLatin1Char(' ')));
    }
    return page;
}

// Words recognised exactly, in order, on the line where they were drawn.
double wordAccuracy(const Page& page, const ScreenText& result)
{
    int total = 0, exact = 0;
    for (int i = 0; i < kLines; ++i) {
        const double top = kTopPx + i * kLinePitchPx;
        QStringList seen;
        for (const ScreenTextLine& line : result.lines) {
            const double middle = line.y + line.h / 2;
            if (middle >= top && middle < top + kLinePitchPx)
                seen += line.t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        total += int(page.lines[i].size());
        exact += commonWords(page.lines[i], seen);
    }
    return total ? double(exact) / total : 0;
}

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Page page = renderPage();

    ScreenReader reader(std::make_unique<PictureSource>(page.image));
    std::vector<double> times, cpuTimes;
    ScreenText last;
    for (int run = 0; run < kRuns; ++run) {
        Reading reading = readScreen(reader);
        times.push_back(reading.wallMs);
        cpuTimes.push_back(reading.cpuMs);
        if (reading.ok)
            last = std::move(reading.text);
    }
    const double rss = residentMb();

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("screen.png"));
    page.image.save(png);
    std::vector<double> cliTimes, cliCpuTimes;
    for (int run = 0; run < 3; ++run) {
        const Timed cli = runTesseractCli(png);
        if (!cli.ok)
            break;
        cliTimes.push_back(cli.wallMs);
        cliCpuTimes.push_back(cli.cpuMs);
    }

    std::printf("ocr_ms: %.0f\n", median(times));
    std::printf("ocr_first_ms: %.0f\n", times.front());
    std::printf("ocr_cpu_ms: %.0f\n", median(cpuTimes));
    std::printf("ocr_word_accuracy: %.3f\n", wordAccuracy(page, last));
    std::printf("ocr_lines: %zu\n", last.lines.size());
    std::printf("tesseract_cli_ms: %.0f\n", cliTimes.empty() ? -1.0 : median(cliTimes));
    std::printf("tesseract_cli_cpu_ms: %.0f\n", cliCpuTimes.empty() ? -1.0 : median(cliCpuTimes));
    std::printf("load_average: %.2f\n", loadAverage());
    std::printf("host_rss_after_ocr_mb: %.0f\n", rss);
    return 0;
}
