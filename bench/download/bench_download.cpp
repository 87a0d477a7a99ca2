// Throughput and memory of downloadFile on loopback, against curl from the same server.
//   bench_download               runs the comparison and prints key: value lines
//   bench_download --fetch U D   (internal) downloads U to D and prints its own figures
#include "app/platform/clock.h"
#include "app/services/engine/downloader.h"
#include "app/services/errors.h"
#include "tests/fixtures/file_server/file_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Compares the app's downloader with curl by running each download as a child process, so peak
// memory and processor time are measured per download. The parent writes two source files, serves
// both, and starts itself again with --fetch for its own side. That child reports elapsed time and
// progress calls on standard output, while runChild takes memory and processor time from the
// kernel. A child that fails ends the whole benchmark before any figure is printed.
constexpr qint64 kMiB = 1 << 20;
constexpr int kRuns = 5;  // alternating curl and ours; medians and highest peaks

// Prints nanoseconds, then calls, in the order that the sscanf in ours expects. The timer starts
// inside the process, so process start-up is left out.
int fetch(const QString& url, const QString& destination)
{
    auto clock = quib::makeSystemClock();
    int calls = 0;
    // Stays 1 unless the download returns without throwing; runChild treats that exit code as
    // fatal.
    int status = 1;
    QElapsedTimer elapsed;
    elapsed.start();
    auto task = [&]() -> QCoro::Task<> {
        try {
            co_await quib::downloadFile(*clock, url, destination, nullptr,
                                        [&](const quib::DlProgress&) { ++calls; });
            status = 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", quib::textFormOf(error).toUtf8().constData());
        }
        QCoreApplication::exit(status);
    };
    // Starts the download from inside the event loop: an exit called before exec has no effect, so
    // a download failing at once would otherwise leave exec waiting forever.
    QTimer::singleShot(0, [&] { task(); });
    QCoreApplication::exec();
    std::printf("%lld %d\n", static_cast<long long>(elapsed.nsecsElapsed()), calls);
    return status;
}

// runChild fills the processor and memory fields; seconds comes from the child's own report, and
// progressCalls stays 0 for curl.
struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakRssMb = 0;
    int progressCalls = 0;
};

// Runs a program to its end; its standard output goes to `out`.
Run runChild(const std::vector<std::string>& args, std::string* out)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // Holds pointers into args, valid in the child's copy of memory until execvp replaces it;
        // the array must end in a null.
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    // Reads before waiting, since a child blocked on a full pipe would never end. End of file
    // comes only once every write end is closed, which is why the parent closed its own copy
    // first.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out->append(buffer, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    // Usage of this one child; getrusage with RUSAGE_CHILDREN would mix in the earlier ones.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_download: %s failed\n", args[0].c_str());
        std::exit(1);
    }
    Run run;
    // Linux gives ru_maxrss in KiB, so 51200 becomes 50.
    run.peakRssMb = double(usage.ru_maxrss) / 1024.0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                     + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

Run ours(const std::string& self, const QString& url, const QString& destination)
{
    QFile::remove(destination);
    std::string out;
    Run run = runChild({self, "--fetch", url.toStdString(), destination.toStdString()}, &out);
    long long nanos = 0;
    std::sscanf(out.c_str(), "%lld %d", &nanos, &run.progressCalls);
    run.seconds = double(nanos) / 1e9;
    return run;
}

Run curl(const QString& url, const QString& destination)
{
    QFile::remove(destination);
    std::string out;
    // The body goes to the file, so standard output holds only the time, such as 1.5, for
    // std::stod.
    Run run = runChild({"curl", "-s", "-o", destination.toStdString(), "-w", "%{time_total}",
                        url.toStdString()},
                       &out);
    run.seconds = std::stod(out);
    return run;
}

void writeSource(const QString& path, qint64 size)
{
    const auto pattern = quib::test::patternBody(size, 7);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::exit(1);
    QByteArray chunk(8 * kMiB, Qt::Uninitialized);
    for (qint64 at = 0; at < size; at += chunk.size()) {
        const qint64 n = std::min<qint64>(chunk.size(), size - at);
        pattern->read(at, chunk.data(), n);
        file.write(chunk.constData(), n);
    }
}

// Takes a copy to sort. Five values give index 2, the middle; an even count gives the upper of the
// two middle ones, and an empty vector is not allowed.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--fetch")
        return fetch(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quib-bench-download-XXXXXX"));
    const QString small = dir.filePath(QStringLiteral("source-256m.bin"));
    const QString large = dir.filePath(QStringLiteral("source-2g.bin"));
    writeSource(small, 256 * kMiB);
    writeSource(large, 2048 * kMiB);

    // main blocks in runChild while a child downloads, so the server has to answer without main's
    // event loop.
    quib::test::FileServer server;
    quib::test::Route smallRoute;
    smallRoute.body = quib::test::fileBody(small);
    server.serve(QStringLiteral("/256m.bin"), smallRoute);
    quib::test::Route largeRoute;
    largeRoute.body = quib::test::fileBody(large);
    server.serve(QStringLiteral("/2g.bin"), largeRoute);

    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    // Downloads land in memory-backed storage when there is some, so the figures compare the
    // two clients rather than the disk's write speed.
    QTemporaryDir landing(QDir(QStringLiteral("/dev/shm")).exists()
                              ? QStringLiteral("/dev/shm/quib-bench-download-XXXXXX")
                              : QDir::tempPath() + QStringLiteral("/quib-bench-landing-XXXXXX"));
    const QString target = landing.filePath(QStringLiteral("download.bin"));

    std::vector<double> oursMibS, curlMibS, progressRates, smallRss, largeRss, oursCpu, curlCpu;
    for (int i = 0; i < kRuns; ++i) {
        // The small file yields only a memory peak; set beside the 2 GiB peak it shows whether
        // memory grows with file size.
        smallRss.push_back(ours(self, server.url(QStringLiteral("/256m.bin")), target).peakRssMb);
        const Run c = curl(server.url(QStringLiteral("/2g.bin")), target);
        // 2048 MiB in 4 seconds gives 512 MiB/s; processor time is halved below because the file
        // holds 2 GiB.
        curlMibS.push_back(2048.0 / c.seconds);
        curlCpu.push_back(c.cpuSeconds / 2.0);
        const Run o = ours(self, server.url(QStringLiteral("/2g.bin")), target);
        oursMibS.push_back(2048.0 / o.seconds);
        oursCpu.push_back(o.cpuSeconds / 2.0);
        progressRates.push_back(o.progressCalls / o.seconds);
        largeRss.push_back(o.peakRssMb);
    }
    QFile::remove(target);

    const auto highest = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("download_vs_curl: %.3f\n", median(oursMibS) / median(curlMibS));
    std::printf("download_mib_s: %.1f\n", median(oursMibS));
    std::printf("curl_mib_s: %.1f\n", median(curlMibS));
    std::printf("download_peak_rss_mb_256m: %.1f\n", highest(smallRss));
    std::printf("download_peak_rss_mb_2g: %.1f\n", highest(largeRss));
    std::printf("progress_calls_per_s: %.2f\n", highest(progressRates));
    std::printf("download_cpu_s_per_gib: %.2f\n", median(oursCpu));
    std::printf("curl_cpu_s_per_gib: %.2f\n", median(curlCpu));
    return 0;
}
