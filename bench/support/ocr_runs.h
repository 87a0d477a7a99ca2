#pragma once

// Timed screen readings through the host's reader and through the tesseract command line.
#include "bench/support/measure.h"
#include "host/x11/screen_reader.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <cstdio>
#include <vector>

namespace quib::bench {

struct Timed {
    bool ok = false;
    double wallMs = 0;
    double cpuMs = 0;   // of this process, or of the child for the command line
};

struct Reading : Timed {
    ScreenText text;
};

// One "ocrScreen" reading, waited for in an event loop.
inline Reading readScreen(ScreenReader& reader)
{
    Reading reading;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuMs(RUSAGE_SELF);
    reader.readText([&](OcrOutcome outcome) {
        reading.wallMs = double(timer.nsecsElapsed()) / 1e6;
        reading.cpuMs = cpuMs(RUSAGE_SELF) - cpuBefore;
        if (auto* text = std::get_if<ScreenText>(&outcome)) {
            reading.ok = true;
            reading.text = std::move(*text);
        } else {
            std::fprintf(stderr, "ocr failed: %s\n", qPrintable(std::get<CaptureError>(outcome).message));
        }
        loop.quit();
    });
    loop.exec();
    return reading;
}

// The tesseract command line on a PNG, one thread, both languages: the reference.
inline Timed runTesseractCli(const QString& png)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    cli.setProcessEnvironment(env);
    Timed run;
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
    cli.start(QStringLiteral("tesseract"), {png, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("spa+eng")});
    if (!cli.waitForFinished(120000) || cli.exitCode() != 0) {
        std::fprintf(stderr, "tesseract command line failed\n");
        return run;
    }
    run.ok = true;
    run.wallMs = double(timer.nsecsElapsed()) / 1e6;
    run.cpuMs = cpuMs(RUSAGE_CHILDREN) - cpuBefore;
    return run;
}

// Several readings of one screen: their times and the last text read.
struct Readings {
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    ScreenText last;
};

inline Readings readScreen(ScreenReader& reader, int runs)
{
    Readings readings;
    for (int run = 0; run < runs; ++run) {
        Reading reading = readScreen(reader);
        readings.wallMs.push_back(reading.wallMs);
        readings.cpuMs.push_back(reading.cpuMs);
        if (reading.ok)
            readings.last = std::move(reading.text);
    }
    return readings;
}

// Several runs of the command line on one PNG; stops at the first failure.
inline Readings runTesseractCli(const QString& png, int runs)
{
    Readings readings;
    for (int run = 0; run < runs; ++run) {
        const Timed cli = runTesseractCli(png);
        if (!cli.ok)
            break;
        readings.wallMs.push_back(cli.wallMs);
        readings.cpuMs.push_back(cli.cpuMs);
    }
    return readings;
}

} // namespace quib::bench
