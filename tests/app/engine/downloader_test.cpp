/*
 * Runs downloadFile against a local FileServer and checks the files on disk, the progress reports,
 * the requests the server saw and the failure texts. A test sets up a route, may plant a partial
 * file beside the destination, starts the download and then inspects the results. Time comes from
 * a FakeClock that moves only when a test drives it, so progress intervals and the silence limit
 * pass without real waiting. Tests that have to act in the middle of a transfer launch it in the
 * background and pump events until the partial file has reached a known size; the others run it to
 * its end. Tests that loop over rows share one server and directory, so they clear what the next
 * row would otherwise inherit.
 */
#include "app/services/engine/downloader.h"
#include "app/services/errors.h"
#include "tests/app/engine/async_helpers.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fixtures/file_server/file_server.h"
#include "tests/support/run_task.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <vector>

using namespace quib;
using namespace quib::test;

namespace {

// Larger than the cut and pause offsets used with the full content (170000 at most), so an
// interrupted transfer still has bytes left to fetch.
constexpr qint64 kSize = 300000;

// One progress call as plain values. The defaulted equality lets a test compare the whole sequence
// of calls at once, speed included and without tolerance.
struct Report {
    qint64 received;
    qint64 total;
    double bytesPerSec;
    bool operator==(const Report&) const = default;
};

// gtest finds this through argument-dependent lookup when a comparison of reports fails; without
// it the elements would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const Report& r)
{
    return out << '(' << r.received << ", " << r.total << ", " << r.bytesPerSec << ')';
}

// gtest builds a new fixture object for each test, so directory, clock, server and reports start
// fresh per test, but not per row of a loop inside one.
class DownloaderTest : public ::testing::Test {
protected:
    // The models folder is not there at first, so a fresh download must also create the parent
    // folders of its destination.
    QString dest() const { return dir.filePath(QStringLiteral("models/file.bin")); }
    // Where the downloader keeps unfinished data. Tests both plant a file here and look for one
    // afterwards.
    QString part() const { return dest() + QStringLiteral(".part"); }

    // Creates missing parents because a test may have removed the whole directory. A failed
    // ASSERT_TRUE returns from this helper only; the calling test goes on.
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A missing or unreadable file reads as empty, which still fails a comparison with real
    // content.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A new QFileInfo per call avoids its cached size, which matters where a test polls a growing
    // file. A missing file gives 0, the same as an empty one.
    static qint64 sizeOf(const QString& path) { return QFileInfo(path).size(); }

    // The progress callback captures this, so the fixture has to outlive the returned task. Path
    // is relative to the server; the destination is the same for every call.
    QCoro::Task<> download(const QString& path, std::optional<qint64> expectedSize,
                           std::shared_ptr<CancelToken> token = nullptr)
    {
        return downloadFile(clock, server.url(path), dest(), std::move(token),
                            [this](const DlProgress& p) {
                                reports.push_back({p.received, p.total, p.bytesPerSec});
                            },
                            expectedSize);
    }
    // Drives the task to its end and turns the outcome into text that a table can hold: empty for
    // success, otherwise the text form of the exception.
    QString failureOf(QCoro::Task<> task)
    {
        try {
            runTask(std::move(task));
            return {};
        } catch (const std::exception& error) {
            return textFormOf(error);
        }
    }

    QTemporaryDir dir;
    FakeClock clock;
    FileServer server;
    std::vector<Report> reports;
    // Routes, planted partial files and final checks all take their bytes from here, so a resumed
    // file can be compared with the original byte for byte.
    const QByteArray content = readAll(*patternBody(kSize, 3));
};

// A route that serves the bytes whole. Callers change single properties, such as the cut or the
// length announcement, before handing it to the server.
Route contentRoute(const QByteArray& bytes)
{
    Route route;
    route.body = bytesBody(bytes);
    return route;
}

// One call per row: what the server does, what is on disk before, and what must be true after.
struct Case {
    const char* name;
    // Receives the server and the full content, and runs after the requests are cleared but before
    // the download starts.
    std::function<void(FileServer&, const QByteArray&)> serve;
    const char* path;
    std::optional<QByteArray> partialBefore;    // nullopt: no partial file
    // With nullopt the caller does not know the size, so only the length announced by the server
    // can reveal a short body.
    std::optional<qint64> expectedSize;
    QString failure;                            // "" for success
    std::optional<qint64> partialAfter;         // size of the partial file after a failure
    std::vector<Report> reports;                // every progress call (fake clock: the last)
    int addresses;                              // distinct paths requested
    // Empty when there is no partial file to resume from; otherwise it starts at that file's size.
    QByteArray firstRange;                      // "Range" of every request
};

// Takes the content as a parameter because the resume rows need true prefixes of it as their
// partial files.
std::vector<Case> cases(const QByteArray& content)
{
    const auto plain = [](FileServer& s, const QByteArray& c) { s.serve("/f", contentRoute(c)); };
    // Builds /f0, /r1, /r2 and so on up to /f. For 2 redirects, /f0 points to the relative /r1 and
    // /r1 to the absolute address of /f, so n redirects take n + 1 addresses. With 6, the download
    // asks for /f0 and /r1 to /r5, then stops at the sixth 302 without reaching /f: six addresses
    // again.
    const auto chain = [](int redirects) {
        return [redirects](FileServer& s, const QByteArray& c) {
            // Alternating relative and absolute locations.
            for (int i = 0; i < redirects; ++i) {
                const QString next = i + 1 == redirects ? QStringLiteral("/f")
                                                        : QStringLiteral("/r%1").arg(i + 1);
                s.redirect(i == 0 ? QStringLiteral("/f0") : QStringLiteral("/r%1").arg(i),
                           i % 2 ? s.url(next) : next);
            }
            s.serve("/f", contentRoute(c));
        };
    };
    // Ends the body after 120000 of 300000 bytes, by an ordinary close or by a reset. With
    // announce false the reply states no length, so the loss shows only against the expected size.
    const auto cut = [](Cut::Kind kind, bool announce = true) {
        return [kind, announce](FileServer& s, const QByteArray& c) {
            Route route = contentRoute(c);
            route.cut = Cut{120000, kind};
            route.announceLength = announce;
            s.serve("/f", route);
        };
    };
    const QByteArray head(50000, 'x');  // not the file's bytes: must never survive
    // Two rows are easy to misread. A partial file of all 300000 bytes asks for "bytes=300000-",
    // gets a 416 and is accepted as finished without any progress call. In the last row the caller
    // expects 300010 bytes but the server announces and delivers 300000: the announced length wins
    // and the download succeeds.
    return {
        {"fresh 200", plain, "/f", std::nullopt, kSize, "", std::nullopt,
         {{kSize, kSize, 0}}, 1, ""},
        {"resume with 206", plain, "/f", content.left(100000), kSize, "", std::nullopt,
         {{kSize, kSize, 0}}, 1, "bytes=100000-"},
        {"server ignores the range: starts over", 
         [](FileServer& s, const QByteArray& c) {
             Route route = contentRoute(c);
             // The reply now carries the file from its first byte. Appending it to the 50000
             // planted bytes would give a corrupt file of 350000, so the partial data has to be
             // discarded.
             route.honourRange = false;
             s.serve("/f", route);
         },
         "/f", head, kSize, "", std::nullopt, {{kSize, kSize, 0}}, 1, "bytes=50000-"},
        {"416 takes the partial file as complete", plain, "/f", content, kSize, "",
         std::nullopt, {}, 1, "bytes=300000-"},
        {"404", [](FileServer& s, const QByteArray&) { s.status("/f", 404); }, "/f", head, kSize,
         "HttpException: Descarga fallida (HTTP 404)", 50000, {}, 1, "bytes=50000-"},
        {"500", [](FileServer& s, const QByteArray&) { s.status("/f", 500); }, "/f", std::nullopt,
         kSize, "HttpException: Descarga fallida (HTTP 500)", std::nullopt, {}, 1, ""},
        {"five redirects are followed", chain(5), "/f0", std::nullopt, kSize, "", std::nullopt,
         {{kSize, kSize, 0}}, 6, ""},
        {"a sixth redirect fails with its status", chain(6), "/f0", head, kSize,
         "HttpException: Descarga fallida (HTTP 302)", 50000, {}, 6, "bytes=50000-"},
        {"redirect without a location",
         [](FileServer& s, const QByteArray&) { s.status("/f0", 302); }, "/f0", std::nullopt, kSize,
         "HttpException: Descarga fallida (HTTP 302)", std::nullopt, {}, 1, ""},
        {"body shorter than announced", cut(Cut::Kind::Close), "/f", std::nullopt, kSize,
         "HttpException: Descarga incompleta", 120000, {}, 1, ""},
        {"connection reset mid-body", cut(Cut::Kind::Reset), "/f", std::nullopt, kSize,
         "HttpException: Descarga incompleta", 120000, {}, 1, ""},
        {"short body without an expected size", cut(Cut::Kind::Close), "/f", std::nullopt,
         std::nullopt, "HttpException: Descarga incompleta", 120000, {}, 1, ""},
        {"no announced length, body short of the expected size",
         cut(Cut::Kind::Close, false), "/f", std::nullopt, kSize,
         "HttpException: Descarga incompleta", 120000, {}, 1, ""},
        {"no announced length, whole body", 
         [](FileServer& s, const QByteArray& c) {
             Route route = contentRoute(c);
             // The progress total is then 0, even though the caller passed an expected size.
             route.announceLength = false;
             s.serve("/f", route);
         },
         "/f", std::nullopt, kSize, "", std::nullopt, {{kSize, 0, 0}}, 1, ""},
        {"announced length differs from the expected size", plain, "/f", std::nullopt, kSize + 10,
         "", std::nullopt, {{kSize, kSize, 0}}, 1, ""},
    };
}

TEST_F(DownloaderTest, OneCallPerCase)
{
    for (const Case& c : cases(content)) {
        SCOPED_TRACE(c.name);
        // Removes the temporary directory itself as well; writeFile or the download creates it
        // again.
        QDir(dir.path()).removeRecursively();
        server.clearRequests();
        reports.clear();
        c.serve(server, content);
        if (c.partialBefore)
            writeFile(part(), *c.partialBefore);

        EXPECT_EQ(failureOf(download(c.path, c.expectedSize)), c.failure);

        EXPECT_EQ(reports, c.reports);
        const auto requests = server.requests();
        // The network layer may send a request again when its connection closes: what counts
        // is which addresses were asked for.
        std::set<QString> asked;
        for (const auto& request : requests)
            asked.insert(request.path);
        // An ASSERT, because requests[0] is read below and must exist.
        ASSERT_EQ(int(asked.size()), c.addresses);
        for (const auto& request : requests)  // every request of a redirect chain carries it
            EXPECT_EQ(request.header("range"), c.firstRange);
        // With a compressed reply, lengths and range offsets would count encoded bytes and no
        // longer match the file on disk.
        EXPECT_EQ(requests[0].header("accept-encoding"), "identity");
        if (c.failure.isEmpty()) {
            EXPECT_EQ(readFile(dest()), content);
            EXPECT_FALSE(QFile::exists(part()));
        } else {
            EXPECT_FALSE(QFile::exists(dest()));
            // The -1 tells a missing partial file from an empty one, since sizeOf gives 0 for
            // both.
            const qint64 kept = QFile::exists(part()) ? sizeOf(part()) : -1;
            // A reset may discard bytes still in flight, so only "at most" holds for it.
            if (QString(c.name).contains("reset"))
                EXPECT_TRUE(kept > 0 && kept <= *c.partialAfter) << kept;
            else
                EXPECT_EQ(kept, c.partialAfter.value_or(-1));
            if (c.partialAfter) {  // what was written is the file's own beginning
                // Rows that plant a partial file and fail do so on the status, before any body is
                // accepted, so the planted bytes must be unchanged. The other rows must hold the
                // first kept bytes of the content.
                EXPECT_EQ(readFile(part()), c.partialBefore ? *c.partialBefore : content.left(kept));
            }
        }
    }
}

// A file already at the destination is judged by size alone, and only if the caller gives one.
TEST_F(DownloaderTest, ExistingDestination)
{
    server.serve("/f", contentRoute(content));
    struct Row {
        const char* name;
        qint64 existingSize;
        std::optional<qint64> expectedSize;
        bool downloads;
    };
    for (const Row& row : std::vector<Row>{
             {"right size: one report, no traffic", kSize, kSize, false},
             {"no expected size: taken as complete", 10, std::nullopt, false},
             {"wrong size: downloaded again and replaced", 10, kSize, true},
         }) {
        SCOPED_TRACE(row.name);
        server.clearRequests();
        reports.clear();
        writeFile(dest(), content.left(row.existingSize));
        runTask(download("/f", row.expectedSize));
        EXPECT_EQ(server.requests().empty(), !row.downloads);
        // Skipping the download still gives one report with received equal to total, for example
        // (10, 10, 0) in the second row, so a progress display reaches its end.
        const qint64 size = row.downloads ? kSize : row.existingSize;
        EXPECT_EQ(reports, (std::vector<Report>{{size, size, 0}}));
        EXPECT_EQ(sizeOf(dest()), size);
    }
}

TEST_F(DownloaderTest, NetworkErrorsPassThroughAsTheSystemReportsThem)
{
    const QString url = server.url("/f");
    quint16 port = 0;
    {
        FileServer gone;  // a port that nobody listens on any more
        // Read while the server still exists; leaving the scope frees the port, and a later
        // connection to it is refused.
        port = gone.port();
    }
    try {
        runTask(downloadFile(clock, QStringLiteral("http://127.0.0.1:%1/f").arg(port), dest(),
                             nullptr, {}, kSize));
        FAIL() << "no error";
    } catch (const HttpException&) {
        // Handlers are tried in order, so this one stands before the QuibError handler to keep an
        // HTTP failure from being accepted there.
        FAIL() << "a network error is not an HTTP error";
    } catch (const QuibError& error) {
        EXPECT_EQ(error.textForm(), "Exception: Connection refused");
        EXPECT_EQ(error.kind(), Failure::noConnection);
    }
}

TEST_F(DownloaderTest, AFileLargerThanTheFreeSpaceIsRefusedBeforeAnyByteIsWritten)
{
    // Announced, never sent: a petabyte fits on no test machine.
    constexpr qint64 kHuge = qint64(1) << 50;
    server.serve("/huge", Route(patternBody(kHuge)));
    // Shows that bytes already on disk are subtracted from the need: 1125899906842624 - 1000 =
    // 1125899906841624.
    writeFile(part(), QByteArray(1000, 'x'));
    try {
        runTask(download("/huge", kHuge));
        FAIL() << "no error";
    } catch (const DiskFull& error) {
        EXPECT_EQ(error.neededBytes(), kHuge - 1000);  // what is still to come
    }
    // The refusal neither truncates nor deletes the partial file, so the download can resume once
    // there is room.
    EXPECT_EQ(sizeOf(part()), 1000);
    EXPECT_TRUE(reports.empty());
}

TEST_F(DownloaderTest, AnInterruptedTransferResumesOnTheNextCall)
{
    for (const Cut::Kind kind : {Cut::Kind::Close, Cut::Kind::Reset}) {
        QDir(dir.path()).removeRecursively();
        server.clearRequests();
        Route route = contentRoute(content);
        route.cut = Cut{170000, kind};
        server.serve("/f", route);
        EXPECT_EQ(failureOf(download("/f", kSize)), "HttpException: Descarga incompleta");
        // Measured instead of assumed to be 170000, because a reset may lose bytes that were sent
        // but not yet read.
        const qint64 kept = sizeOf(part());
        EXPECT_GT(kept, 0);
        server.serve("/f", contentRoute(content));
        server.clearRequests();
        reports.clear();
        runTask(download("/f", kSize));
        // Looked for among all requests: the network layer may still resend the cut one late,
        // on a connection of its own, after the next download has begun.
        const QByteArray resume = "bytes=" + QByteArray::number(kept) + '-';
        const std::vector<RecordedRequest> asked = server.requests();
        QByteArrayList ranges;
        for (const RecordedRequest& request : asked)
            ranges.append(request.header("range"));
        EXPECT_TRUE(ranges.contains(resume)) << ranges.join(", ").toStdString();
        EXPECT_EQ(readFile(dest()), content);
        // Received includes the bytes kept from the first attempt, so the report reads 300000 of
        // 300000 and not just the remainder.
        EXPECT_EQ(reports, (std::vector<Report>{{kSize, kSize, 0}}));
    }
}

TEST_F(DownloaderTest, CancelActsAtOnceEvenWhileNothingArrives)
{
    Route route = contentRoute(content);
    // The server sends 90000 bytes and then holds the connection open until release is called.
    route.pausesAtOffset = {90000};
    server.serve("/f", route);
    auto token = std::make_shared<CancelToken>();
    auto running = launch(download("/f", kSize, token));
    // Cancelling before all 90000 bytes are on disk would make the size checked below depend on
    // timing.
    ASSERT_TRUE(pumpUntil([&] { return sizeOf(part()) == 90000; }));

    // The transfer has stalled: the cancel itself ends it, with no time passing.
    const qint64 before = clock.monotonicMs();
    token->cancel();
    ASSERT_TRUE(pumpUntil([&] { return running->done; }));
    EXPECT_EQ(clock.monotonicMs(), before);
    EXPECT_TRUE(running->failedWith<DownloadCancelled>());
    // Unlike the HTTP and connection failures above, this text has no type name in front.
    EXPECT_EQ(running->failure(), "Descarga cancelada");
    // Cancelling keeps the partial file, from which a later call can resume.
    EXPECT_EQ(readFile(part()), content.left(90000));
    EXPECT_FALSE(QFile::exists(dest()));
    server.release();
}

// A server that stops sending, before its answer or in the middle of the file, fails the
// download after 30 s without a byte; the part already here stays for the next try.
TEST_F(DownloaderTest, AStalledServerFailsAfterThirtySecondsOfSilence)
{
    QTcpServer silent; // takes the connection and never answers
    // Port 0 lets the system pick a free port, which serverPort then reports.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    Route route = contentRoute(content);
    route.pausesAtOffset = {90000};
    server.serve("/f", route);
    struct Row {
        const char* what;
        QString url;
        qint64 kept;
    };
    for (const Row& row :
         {Row{"before the answer", QStringLiteral("http://127.0.0.1:%1/f").arg(silent.serverPort()), 0},
          Row{"in the middle of the file", server.url("/f"), 90000}}) {
        SCOPED_TRACE(row.what);
        QFile::remove(part());
        const qint64 before = clock.monotonicMs();
        auto running = launch(downloadFile(clock, row.url, dest(), nullptr, {}, kSize));
        // pumpTimers fires a long timer only after 200 ms of real silence, so the 90000 bytes
        // arrive before the virtual 30 s can run out.
        ASSERT_TRUE(pumpTimers(clock, [&] { return running->done; }));
        EXPECT_EQ(running->failure(), "Exception: El servidor dejó de responder");
        EXPECT_GE(clock.monotonicMs() - before, 30000);
        // The upper bound shows that the silence is counted once, from the last sign of life, and
        // not started over while nothing arrives.
        EXPECT_LT(clock.monotonicMs() - before, 31000);
        EXPECT_EQ(sizeOf(part()), row.kept);
        try {
            // An exception_ptr gives no direct access to its exception; rethrowing it is the way
            // to pass the object to userMessageOf.
            std::rethrow_exception(running->error);
        } catch (const std::exception& error) {
            EXPECT_EQ(userMessageOf(error), "El servidor no ha respondido. Espera un poco y pulsa «Reintentar».");
        }
    }
    server.release();
}

// Reports come at most once per 400 ms of the clock, with a speed averaged 0.7 old / 0.3 new.
TEST_F(DownloaderTest, ProgressIsSmoothedOverIntervalsOfAtLeast400Ms)
{
    const QByteArray small = content.left(4000);
    Route route = contentRoute(small);
    // Offsets count from the start of the file, not of the resumed reply: with 500 bytes planted,
    // the first pause comes after 500 more.
    route.pausesAtOffset = {1000, 2000, 3000};
    server.serve("/f", route);
    writeFile(part(), small.left(500));
    auto running = launch(download("/f", 4000));

    // Each pair is the time that passes once the partial file has reached that size. The chunk
    // released afterwards therefore arrives at the end of the interval and triggers the report.
    // The last step is only 100 ms, too short for a new speed, so the closing report repeats 2400.
    const std::vector<std::pair<int, qint64>> steps = {{500, 1000}, {1000, 2000}, {100, 3000}};
    for (const auto& [advanceMs, reached] : steps) {
        // The clock must not move before the chunk is on disk, or its bytes would count towards
        // the next interval and change the speed.
        ASSERT_TRUE(pumpUntil([&, reached = reached] { return sizeOf(part()) == reached; }));
        clock.advance(std::chrono::milliseconds(advanceMs));
        server.release();
    }
    ASSERT_TRUE(pumpUntil([&] { return running->done; }));
    ASSERT_EQ(running->failure(), "");
    // 1500 bytes in 500 ms, then 1000 bytes in 1000 ms: 3000 * 0.7 + 1000 * 0.3.
    EXPECT_EQ(reports, (std::vector<Report>{{2000, 4000, 3000}, {3000, 4000, 2400},
                                            {4000, 4000, 2400}}));
    EXPECT_EQ(readFile(dest()), small);
}

// The estimate is the remaining bytes over the speed: (1000 - 400) / 100 = 6 s. There is none
// without a total or at 1 byte/s or less, while a finished download gives 0.
TEST(DlProgressTest, Eta)
{
    struct Row {
        DlProgress progress;
        std::optional<qint64> seconds;
    };
    for (const Row& row : std::vector<Row>{
             {{400, 1000, 100}, 6},
             {{400, 1000, 0}, std::nullopt},
             {{400, 1000, 1.0}, std::nullopt},
             {{400, 0, 100}, std::nullopt},
             {{0, 1000, 1.5}, 667},        // 666.67 rounds to the nearest second
             {{1000, 1000, 50}, 0},
         }) {
        const auto eta = row.progress.eta();
        // Unwrapped to a plain count so that "no estimate" and a number of seconds compare as one
        // optional.
        EXPECT_EQ(eta ? std::optional<qint64>(eta->count()) : std::nullopt, row.seconds)
            << row.progress.received << '/' << row.progress.total << " at "
            << row.progress.bytesPerSec;
    }
}

} // namespace

namespace {

// Every address of a download is https, but for loopback http reached from a loopback base.
TEST_F(DownloaderTest, RedirectsLeadOnlyToSafeAddresses)
{
    struct Row {
        QString location;
        QString failure;
    };
    const QString insecure = QStringLiteral("Exception: La descarga se desvió a una dirección no segura: ");
    const std::vector<Row> rows = {
        {server.url("/f"), ""}, // loopback to loopback, as tests and a local mirror do
        {QStringLiteral("http://downloads.example.com/f"), insecure + "http://downloads.example.com/f"},
        {QStringLiteral("ftp://127.0.0.1/f"), insecure + "ftp://127.0.0.1/f"},
        {QStringLiteral("file:///etc/passwd"), insecure + "file:///etc/passwd"},
    };
    server.serve("/f", contentRoute(content));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location.toStdString());
        // The first row leaves a file of the right size, which the next call would accept as
        // complete without sending a request.
        QFile::remove(dest());
        QFile::remove(part());
        server.redirect("/moved", row.location);
        // Requests are not cleared between rows, so each row counts from here.
        const auto before = server.requests().size();
        EXPECT_EQ(failureOf(download("/moved", kSize)), row.failure);
        EXPECT_EQ(QFile::exists(dest()), row.failure.isEmpty());
        // A followed redirect asks for /moved and /f. A refused one stops after /moved, so the
        // address is checked before anything is sent to it.
        EXPECT_EQ(server.requests().size() - before, row.failure.isEmpty() ? 2u : 1u);
    }
    // A base address outside this machine is never fetched over plain http.
    EXPECT_EQ(failureOf(downloadFile(clock, QStringLiteral("http://mirror.example.com/f"), dest(), nullptr, {})),
              insecure + "http://mirror.example.com/f");
}

TEST_F(DownloaderTest, AFileWithAnotherDigestThanItsOwnIsDeleted)
{
    server.serve("/f", contentRoute(content));
    const QString right = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    // The same length as a real SHA-256 in hex, so the mismatch lies in the value and not in the
    // format.
    const QString wrong = QString(64, QLatin1Char('0'));
    for (const auto& [digest, kept] : {std::pair{wrong, false}, {right, true}}) {
        QFile::remove(dest());
        const QString failure = failureOf(downloadFile(clock, server.url("/f"), dest(), nullptr, {}, kSize, digest));
        EXPECT_EQ(failure, kept ? "" : "Exception: La descarga llegó dañada");
        EXPECT_EQ(QFile::exists(dest()), kept);
        // A damaged partial file of full size would draw a 416 on the next try and be taken as
        // complete, so it must not stay behind either.
        EXPECT_FALSE(QFile::exists(part()));
    }
}

} // namespace
