#include "app/services/catalog.h"
#include "app/services/errors.h"
#include "app/services/system_info.h"
#include "tests/support/run_task.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quib;
using quib::test::runTask;

TEST(Catalog, FourModelsAscendingWithTheirLabelsAndAddresses)
{
    const auto& models = catalog();
    const QStringList ids{"lite", "balanced", "power", "max"};
    const QStringList labels{"1.0 GB", "2.3 GB", "4.4 GB", "8.4 GB"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(models[i].id, ids[i]);
        EXPECT_EQ(models[i].sizeLabel(), labels[i]);
        EXPECT_TRUE(models[i].url("https://huggingface.co").endsWith("/resolve/main/" + models[i].fileName));
        // Strictly ascending sizes, so that "the largest that fits" has one clear answer.
        if (i > 0) {
            EXPECT_GT(models[i].sizeBytes, models[i - 1].sizeBytes);
        }
    }
    EXPECT_EQ(models[0].url("https://huggingface.co"),
              "https://huggingface.co/Qwen/Qwen2.5-1.5B-Instruct-GGUF/resolve/main/"
              "qwen2.5-1.5b-instruct-q4_k_m.gguf");
}

TEST(Catalog, ModelByIdIsExact)
{
    // The lookup gives an empty optional for an unknown id, and the case has to match.
    EXPECT_EQ(modelById("balanced")->name, "Quib Equilibrado");
    EXPECT_FALSE(modelById("Balanced"));
    EXPECT_FALSE(modelById(""));
    EXPECT_FALSE(modelById("huge"));
}

TEST(SystemInfo, RecommendsTheLargestModelWithinAThirdOfMemory)
{
    // The pairs around a step matter most: 6.0 is still "lite" and 6.7 "balanced", 23.9 still
    // "power" and 24.0 "max". No memory at all still gives the smallest model.
    const std::vector<std::pair<double, QString>> cases{
        {0, "lite"}, {2.9, "lite"}, {6.0, "lite"}, {6.7, "balanced"}, {8.0, "balanced"},
        {16.0, "power"}, {23.9, "power"}, {24.0, "max"}, {128.0, "max"}};
    for (const auto& [memory, id] : cases) {
        SystemInfo info;
        info.memoryGb = memory;
        EXPECT_EQ(info.recommend().id, id) << memory;
    }
}

namespace {

// Keeps the made-up sources in a temporary folder that is deleted with this object, so it has to
// outlive the detection that reads them.
struct Probes {
    QTemporaryDir dir;
    SystemProbes probes;

    Probes(const QByteArray& meminfo, const QByteArray& cpuinfo, const QByteArray& arch)
    {
        probes.meminfoPath = write("meminfo", meminfo);
        probes.cpuinfoPath = write("cpuinfo", cpuinfo);
        probes.unameProgram = write("uname", "#!/bin/sh\necho " + arch + "\n");
        // The architecture comes from running a program, so the script needs the execute right as
        // well.
        QFile(probes.unameProgram).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    // The file is closed when `f` goes out of scope, so its content is complete on disk before the
    // path is used.
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
};

} // namespace

TEST(SystemInfo, DetectReadsMemoryProcessorAndArchitecture)
{
    Probes p("MemTotal:       16318412 kB\nMemFree: 1 kB\n",
             "processor\t: 0\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor  \n", "aarch64");
    const SystemInfo info = runTask(SystemInfo::detect(p.probes));
    // The kB of meminfo are units of 1024 bytes: 16318412 x 1024 / 2^30 is about 15.56.
    EXPECT_DOUBLE_EQ(info.memoryGb, 16318412.0 * 1024 / 1073741824.0);
    EXPECT_EQ(info.chip, "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_TRUE(info.isArm);
}

TEST(SystemInfo, UnreadableProbesGiveTheDefaults)
{
    // An empty cpuinfo and a missing meminfo are both tolerated. The uname script stays usable,
    // because that probe has no default.
    Probes p("", "", "x86_64");
    p.probes.meminfoPath = p.dir.path() + "/missing";
    const SystemInfo info = runTask(SystemInfo::detect(p.probes));
    EXPECT_DOUBLE_EQ(info.memoryGb, 8.0);
    EXPECT_EQ(info.chip, "tu ordenador");
    EXPECT_FALSE(info.isArm);
    EXPECT_EQ(info.recommend().id, "balanced");
}

// /proc files report a size of 0: a reader that trusts the size reads nothing from them.
TEST(SystemInfo, DetectReadsTheRealProcFiles)
{
    const SystemInfo info = runTask(SystemInfo::detect());
    QProcess free;
    // An independent source for the same total, in bytes; the 1% tolerance below allows for small
    // differences between the two.
    free.start("free", {"-b"});
    ASSERT_TRUE(free.waitForFinished(10000));
    // "Mem:   25190113280 ..." on the second line.
    const auto total = QRegularExpression("^Mem:\\s+(\\d+)", QRegularExpression::MultilineOption)
                           .match(QString::fromUtf8(free.readAllStandardOutput()));
    ASSERT_TRUE(total.hasMatch());
    const double expectedGb = total.captured(1).toDouble() / 1073741824.0;
    EXPECT_NEAR(info.memoryGb, expectedGb, expectedGb * 0.01);
    EXPECT_FALSE(info.chip.isEmpty());
    EXPECT_NE(info.chip, "tu ordenador") << "this machine's /proc/cpuinfo names its processor";
}

TEST(SystemInfo, AnArchitectureProbeThatCannotRunIsAnError)
{
    Probes p("MemTotal: 1 kB\n", "", "x86_64");
    // Unlike the two files, a program that cannot be started is reported as a QuibError, which
    // surfaces when the task is run.
    p.probes.unameProgram = p.dir.path() + "/no-such-program";
    EXPECT_THROW(runTask(SystemInfo::detect(p.probes)), QuibError);
}
