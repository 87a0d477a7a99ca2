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
    const Readings readings = readScreen(reader, kRuns);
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
