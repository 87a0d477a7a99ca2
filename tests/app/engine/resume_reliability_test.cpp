// A 1 GiB download whose process is killed with SIGKILL at five random moments and started
// again each time ends byte-identical to the source, every restart resuming the partial file.
#include "tests/app/engine/async_helpers.h"
#include "tests/fixtures/file_server/file_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <csignal>

using namespace quib::test;

namespace {

constexpr qint64 kSize = qint64(1) << 30;
constexpr int kKills = 5;

// SHA-256 with the system's crypto library: a gigabyte in about a second.
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context_, EVP_sha256(), nullptr); }
    ~Sha256() { EVP_MD_CTX_free(context_); }
    void add(const char* data, qint64 length) { EVP_DigestUpdate(context_, data, size_t(length)); }
    // Finishes the digest, so it is called once, after the last add().
    QString hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_, digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    }

private:
    EVP_MD_CTX* context_;
};

// Hashes the source in 8 MiB pieces, 128 of them for 1 GiB, so the whole body is never copied into
// memory at once.
QString sha256Of(const Body& body)
{
    Sha256 hash;
    QByteArray chunk(8 << 20, Qt::Uninitialized);
    for (qint64 at = 0; at < body.size(); at += chunk.size()) {
        // The last piece may be shorter than the buffer; without the limit the read would run past
        // the end of the body.
        const qint64 n = std::min<qint64>(chunk.size(), body.size() - at);
        body.read(at, chunk.data(), n);
        hash.add(chunk.constData(), n);
    }
    return hash.hex();
}

QString sha256Of(const QString& path)
{
    Sha256 hash;
    QFile file(path);
    QByteArray chunk(8 << 20, Qt::Uninitialized);
    // A file that can't be opened gives an empty string, which equals no real digest, so the final
    // comparison fails instead of passing by accident.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // read() gives 0 at the end and -1 on an error, and both end the loop. A read that breaks off
    // early therefore shows up as a different hash.
    for (qint64 n; (n = file.read(chunk.data(), chunk.size())) > 0;)
        hash.add(chunk.constData(), n);
    return hash.hex();
}

// A missing file counts as 0 bytes, which is the state of the partial file before the first
// attempt has written anything.
qint64 sizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

TEST(ResumeReliabilityTest, KilledDownloadsResumeToAnIdenticalFile)
{
    const auto source = patternBody(kSize, 11);
    FileServer server;
    Route route;
    route.body = source;
    server.serve(QStringLiteral("/model.gguf"), route);
    // Memory-backed when the system has it: the disk's speed is not what is tested.
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/quib-resume-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/quib-resume-XXXXXX"));
    const QString dest = dir.filePath(QStringLiteral("models/model.gguf"));
    const QString part = dest + QStringLiteral(".part");

    // The kill points are drawn from a logged seed, so a failing run can be repeated by putting
    // its number here.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    std::vector<qint64> killAt;
    // Each point lies between 5% and 95% of the file, roughly 51 MiB to 973 MiB, leaving something
    // to resume after every kill and something to fetch before it.
    for (int i = 0; i < kKills; ++i)
        killAt.push_back(kSize / 20 + qint64(random.bounded(0.9) * double(kSize)));
    // In ascending order, because the partial file grows from one attempt to the next.
    std::sort(killAt.begin(), killAt.end());

    const QStringList arguments{QStringLiteral("download"), server.url(QStringLiteral("/model.gguf")),
                                dest, QString::number(kSize)};
    std::vector<qint64> partialAtStart;
    for (int attempt = 0; attempt <= kKills; ++attempt) {
        // Measured before the child starts, so this is the size the child finds and has to resume
        // from.
        partialAtStart.push_back(sizeOf(part));
        QProcess child;
        child.start(QStringLiteral(QUIB_ENGINE_CHILD), arguments);
        ASSERT_TRUE(child.waitForStarted());
        if (attempt < kKills) {
            // A kill lands a little after its point, and may even pass the next one. With points
            // at 300 and 310 MiB and 320 MiB on disk after the first kill, the second attempt
            // waits for 320 MiB plus one byte, so every attempt makes progress.
            const qint64 threshold = std::max(killAt[size_t(attempt)], partialAtStart.back() + 1);
            ASSERT_TRUE(pumpUntil([&] { return sizeOf(part) >= threshold; }, std::chrono::seconds(60)))
                << "attempt " << attempt << " stopped at " << sizeOf(part);
            ::kill(pid_t(child.processId()), SIGKILL);
            // The exit status is valid only once the process has ended. CrashExit then proves that
            // the signal ended it; a child that had finished by itself would report a normal exit.
            child.waitForFinished();
            ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
            ASSERT_FALSE(QFile::exists(dest));
        } else {
            // The attempt after the last kill runs undisturbed and must end by itself within two
            // minutes.
            ASSERT_TRUE(child.waitForFinished(120000));
            ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        }
    }

    // Each restart asked for the rest of what the previous attempts had left.
    const auto requests = server.requests();
    // One request for each process, 5 killed and 1 finished, so 6. The ASSERT also guards the
    // indexing below.
    ASSERT_EQ(requests.size(), size_t(kKills + 1));
    // Nothing was on disk at the first start, so the header is absent and reads as an empty array.
    EXPECT_EQ(requests[0].header("range"), QByteArray());
    for (int attempt = 1; attempt <= kKills; ++attempt) {
        // Growth from start to start shows that no attempt threw away the earlier bytes. The range
        // must begin exactly at the size found: with 1000 bytes on disk the header is
        // "bytes=1000-".
        EXPECT_GT(partialAtStart[size_t(attempt)], partialAtStart[size_t(attempt - 1)]);
        EXPECT_EQ(requests[size_t(attempt)].header("range"),
                  "bytes=" + QByteArray::number(partialAtStart[size_t(attempt)]) + '-');
    }
    // The partial file is gone and the destination has the full size; only then do the two hashes
    // compare the content itself.
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_EQ(sizeOf(dest), kSize);
    EXPECT_EQ(sha256Of(dest), sha256Of(*source));
}

} // namespace
