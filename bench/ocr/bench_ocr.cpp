// Screen text recognition: a dense Spanish screen through the same path as "ocrScreen", against
// the tesseract command line on the same image in the same run.
#include "bench/ocr/spanish_text.h"
#include "host/x11/screen_reader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quib;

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

// Hands the rendered page to the reader as if it were the screen.
class PageSource final : public ScreenSource {
public:
    explicit PageSource(QImage image) : image_(std::move(image)) {}
    bool canCapture() const override { return true; }
    void grab(std::function<void(GrabOutcome)> done) override
    {
        Screenshot shot{image_, 1.0, QSizeF(kWidthPt, kHeightPt)};
        QTimer::singleShot(0, [done = std::move(done), shot] { done(shot); });
    }

private:
    QImage image_;
};

int commonWords(const QStringList& a, const QStringList& b)
{
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (int i = 1; i <= a.size(); ++i)
        for (int j = 1; j <= b.size(); ++j)
            lcs[i][j] = a[i - 1] == b[j - 1] ? lcs[i - 1][j - 1] + 1 : std::max(lcs[i - 1][j], lcs[i][j - 1]);
    return lcs[a.size()][b.size()];
}

// Words recognised exactly, in order, on the line where they were drawn.
double wordAccuracy(const Page& page, const OcrResult& result)
{
    int total = 0, exact = 0;
    for (int i = 0; i < kLines; ++i) {
        const double top = kTopPx + i * kLinePitchPx;
        QStringList seen;
        for (const OcrLine& line : result.lines) {
            const double middle = line.y + line.h / 2;
            if (middle >= top && middle < top + kLinePitchPx)
                seen += line.t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        total += int(page.lines[i].size());
        exact += commonWords(page.lines[i], seen);
    }
    return total ? double(exact) / total : 0;
}

// CPU time of this process (every thread) or of its finished children, in milliseconds: a
// figure that a busy machine disturbs much less than the wall clock.
double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// How busy the machine was, so figures from different runs can be compared fairly.
double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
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

    ScreenReader reader(std::make_unique<PageSource>(page.image));
    std::vector<double> times, cpuTimes;
    OcrResult last;
    for (int run = 0; run < kRuns; ++run) {
        QEventLoop loop;
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        reader.readText([&](OcrOutcome outcome) {
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            cpuTimes.push_back(cpuMs(RUSAGE_SELF) - cpuBefore);
            if (auto* result = std::get_if<OcrResult>(&outcome))
                last = *result;
            else
                std::fprintf(stderr, "ocr failed: %s\n", qPrintable(std::get<CaptureError>(outcome).message));
            loop.quit();
        });
        loop.exec();
    }
    const double rss = residentMb();

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("screen.png"));
    page.image.save(png);
    std::vector<double> cliTimes, cliCpuTimes;
    for (int run = 0; run < 3; ++run) {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        cli.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
        cli.start(QStringLiteral("tesseract"), {png, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("spa+eng")});
        if (!cli.waitForFinished(120000) || cli.exitCode() != 0) {
            std::fprintf(stderr, "tesseract command line failed\n");
            break;
        }
        cliTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        cliCpuTimes.push_back(cpuMs(RUSAGE_CHILDREN) - cpuBefore);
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
