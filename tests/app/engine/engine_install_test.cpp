/*
 * Exercises how an engine server is located, downloaded, verified, unpacked and started, with a
 * local file server standing in for the release hosts. A test first decides what the server offers
 * at the storage and API addresses, then runs the install and judges it by the returned failure
 * text, the files left on disk and the requests the server recorded. The engine is made on first
 * use and kept for the rest of the test, so the setup must be settled before anything touches it.
 * Using another setup later in the same test takes a reset of the engine first.
 */
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "tests/app/engine/engine_fixture.h"
#include "tests/fixtures/file_server/file_server.h"

#include <QProcess>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace quib;
using namespace quib::test;

namespace {

const QString kAssetPath =
    QStringLiteral("/ggml-org/llama.cpp/releases/download/b12651/llama-b12651-bin-ubuntu-x64.tar.gz");
const QString kArmAssetPath =
    QStringLiteral("/ggml-org/llama.cpp/releases/download/b12651/llama-b12651-bin-ubuntu-arm64.tar.gz");
const QString kStoragePath = QStringLiteral("/release-assets/engine.tar.gz");
const QString kApiPath = QStringLiteral("/repos/ggml-org/llama.cpp/releases/tags/b12651");
// Failure texts are compared in full, including the prefix that names the exception kind, so a
// change of wording in the engine breaks these tests.
const QString kDigestMessage = QStringLiteral(
    "Exception: El motor descargado no coincide con la firma esperada. Inténtalo de nuevo.");
// Told apart from a mismatch: the archive may be fine, only its check could not be made.
const QString kNoDigestMessage =
    QStringLiteral("Exception: No se pudo conseguir la firma esperada del motor descargado");

// Lowercase hex, 64 characters, the form placed after "sha256:" in the published digest and used
// bare in the pinned ones.
QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// `digestField` is spliced in right after the asset's name, so it must either be empty or start
// with a comma, as in `,"digest":"sha256:..."`.
QByteArray releaseJson(const QByteArray& digestField)
{
    // An asset for another platform comes first with a digest of its own, so a lookup that went by
    // position instead of by name would take the wrong one.
    return R"({"tag_name":"b12651","assets":[{"name":"llama-b12651-bin-macos-arm64.tar.gz","digest":"sha256:)"
           + QByteArray(64, '0') + R"("},{"name":"llama-b12651-bin-ubuntu-x64.tar.gz")" + digestField
           + "}]}";
}

// A tar.gz whose top folder holds only `name`.
QByteArray archiveWith(const QString& dir, const QString& name)
{
    QDir().mkpath(dir + QStringLiteral("/stage/llama-b12651"));
    writeFile(dir + QStringLiteral("/stage/llama-b12651/") + name, "x");
    // `-C` makes tar enter the stage folder first, so the entries begin at `llama-b12651/`,
    // without the temporary path in front.
    QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-czf"), dir + QStringLiteral("/other.tar.gz"),
                                              QStringLiteral("-C"), dir + QStringLiteral("/stage"),
                                              QStringLiteral("llama-b12651")});
    return readFile(dir + QStringLiteral("/other.tar.gz"));
}

// Points the engine at a local file server and offers helpers to serve an archive, publish its
// digest and run the install. A test that needs its own setup calls `engine(setup)` before
// `install()`, `archivePath()` or `serverPath()`, because these create the engine with
// `defaultSetup` if there is none yet, and a setup passed later is ignored.
class EngineInstallTest : public EngineFixture {
protected:
    EngineInstallTest()
    {
        // Replaces the unreachable loopback address set by the base class. It runs before the
        // engine exists, so the engine is constructed with these endpoints.
        endpoints.releaseHost = endpoints.releaseApi = server.url(QString());
        // Like the real release host: the asset address redirects to a storage host.
        server.redirect(kAssetPath, server.url(kStoragePath));
    }
    // Serves the bytes at the storage address, not the asset address, so a download gets them only
    // by following the redirect. Calling it again changes what the next download receives.
    void serveArchive(const QByteArray& bytes)
    {
        Route route;
        route.body = bytesBody(bytes);
        server.serve(kStoragePath, route);
    }
    void publish(const QByteArray& digestField)
    {
        Route route;
        route.body = bytesBody(releaseJson(digestField));
        route.contentType = "application/json";
        server.serve(kApiPath, route);
    }
    // Returns the failure's text, or an empty string on success. The architecture is set
    // explicitly so that the result does not depend on the machine running the tests.
    QString install(bool isArm = false)
    {
        SystemInfo info;
        info.isArm = isArm;
        return run(engine().ensureEngine(info, {}, nullptr));
    }
    QString archivePath() { return engine().engineDir() + QStringLiteral("/engine.tar.gz"); }
    QString serverPath() { return engine().engineDir() + QStringLiteral("/llama-b12651/llama-server"); }

    FileServer server;
    const QByteArray archive = readFile(standinArchive());
};

TEST_F(EngineInstallTest, LayoutBelowTheApplicationSupportFolder)
{
    const QString base = paths.appSupportDir() + QStringLiteral("/ai");
    EXPECT_EQ(engine().baseDir(), base);
    EXPECT_TRUE(QFileInfo(base).isDir());
    EXPECT_EQ(engine().engineDir(), base + QStringLiteral("/engine-b12651"));
    EXPECT_EQ(engine().modelFile(catalog()[0]),
              base + QStringLiteral("/models/qwen2.5-1.5b-instruct-q4_k_m.gguf"));
    // Asking for a model's path must not create its folder; only the base folder exists so far.
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/models")));

    const ModelSpec model = tinyModel();
    struct Row {
        std::optional<qint64> fileSize;
        bool installed;
    };
    // The size must match exactly: the tiny model declares 16 bytes, so 15 (cut short) and 17 (too
    // long) both count as not installed, as does no file at all.
    for (const Row& row : std::vector<Row>{{std::nullopt, false}, {15, false}, {16, true}, {17, false}}) {
        QFile::remove(engine().modelFile(model));
        if (row.fileSize)
            writeFile(engine().modelFile(model), QByteArray(*row.fileSize, 'm'));
        EXPECT_EQ(engine().modelInstalled(model), row.installed) << row.fileSize.value_or(-1);
    }
}

TEST_F(EngineInstallTest, FindServerPrefersTheEngineFolderThenSystemPathsInOrder)
{
    const QString a = paths.root() + QStringLiteral("/system-a/llama-server");
    const QString b = paths.root() + QStringLiteral("/system-b/llama-server");
    EngineSetup setup = noSystemServers();
    setup.systemServers = {a, b};
    Engine& e = engine(setup);
    const QString own = e.engineDir() + QStringLiteral("/llama-b12651/llama-server");
    struct Row {
        bool own, a, b;
        std::optional<QString> found;
    };
    // Rows go from nothing present to everything present, so each step adds a candidate that must
    // win over the ones after it: b alone, then a before b, then the engine's own folder before
    // both.
    for (const Row& row : std::vector<Row>{{false, false, false, std::nullopt},
                                           {false, false, true, b},
                                           {false, true, true, a},
                                           {true, true, true, own}}) {
        // Each path is removed and then written only if its flag is set, so no row depends on what
        // the previous one left.
        for (const auto& [present, path] : {std::pair{row.own, own}, {row.a, a}, {row.b, b}}) {
            QFile::remove(path);
            if (present)
                writeProgram(path, "exit 0");
        }
        // The same engine answers differently from row to row, so the search has to look at the
        // disk on each call and not remember an earlier result.
        EXPECT_EQ(e.findServer(), row.found) << row.own << row.a << row.b;
    }
    QFile::remove(b);
    QDir().mkpath(b);  // a folder of that name is not a server
    EXPECT_EQ(e.findServer(), own);
}

// download (through a redirect) → digest → unpack → find → start → chat
TEST_F(EngineInstallTest, InstallsTheReleaseArchiveAndRunsItsServer)
{
    serveArchive(archive);
    // The setup has no pinned digests, so the check has to take the digest from the release API.
    publish(R"(,"digest":"sha256:)" + sha256Hex(archive) + '"');
    std::vector<DlProgress> reports;
    SystemInfo info;
    info.isArm = false;
    EXPECT_EQ(run(engine().ensureEngine(info, [&](const DlProgress& p) { reports.push_back(p); },
                                        std::make_shared<CancelToken>())),
              "");

    EXPECT_EQ(engine().findServer(), serverPath());
    // Unpacking has to keep the executable bit, and below also symbolic links, or the server could
    // not be started with its libraries.
    EXPECT_TRUE(QFileInfo(serverPath()).isExecutable());
    // After a successful install neither the archive nor its partial download stays behind.
    EXPECT_FALSE(QFile::exists(archivePath()));
    EXPECT_FALSE(QFile::exists(archivePath() + QStringLiteral(".part")));
    const QString lib = engine().engineDir() + QStringLiteral("/llama-b12651/libstandin_ggml.so.0");
    EXPECT_TRUE(QFileInfo(lib).isSymLink());
    ASSERT_FALSE(reports.empty());
    // The last progress report has to account for the whole archive.
    EXPECT_EQ(reports.back().received, archive.size());

    // The replies go through the environment, which the server inherits when it starts, so they
    // must be set before `start`. The content is JSON inside a JSON string: the escaped quotes are
    // gone once the chat returns it.
    standin.replies(R"([{"content":"{\"say\":\"Hola\"}"}])");
    writeFile(engine().modelFile(tinyModel()), QByteArray(16, 'm'));
    ASSERT_EQ(run(engine().start(tinyModel())), "");
    QString reply;
    EXPECT_EQ(chatFailure(engine().chat({{"user", "hola"}}, {{"type", "object"}}), &reply), "");
    EXPECT_EQ(reply, R"({"say":"Hola"})");

    // Installed: nothing more is fetched.
    server.clearRequests();
    EXPECT_EQ(install(), "");
    EXPECT_TRUE(server.requests().empty());
    run(engine().stop());
}

TEST_F(EngineInstallTest, TheArchiveFollowsTheArchitecture)
{
    Route route;
    route.body = bytesBody(archive);
    server.serve(kArmAssetPath, route);
    EngineSetup setup = noSystemServers();
    // Pins are keyed by the archive's file name. With the ARM archive pinned, no release API
    // answer is needed, and none is served here.
    setup.pinnedDigests = {{QStringLiteral("llama-b12651-bin-ubuntu-arm64.tar.gz"),
                            QString::fromLatin1(sha256Hex(archive))}};
    engine(setup);
    EXPECT_EQ(install(true), "");
    // Served directly at the ARM address without a redirect, so one request there shows which
    // archive was chosen.
    EXPECT_EQ(server.requestCount(kArmAssetPath), 1);
}

// Nothing is unpacked unless the archive's digest is the pinned one or, without a pinned one,
// the one the release publishes.
TEST_F(EngineInstallTest, DigestRule)
{
    const QString right = QString::fromLatin1(sha256Hex(archive));
    const QString wrong = QString(64, QLatin1Char('a'));
    struct Row {
        const char* name;
        std::optional<QString> pinned;
        std::optional<QByteArray> published;  // the "digest" member of the asset; nullopt: API 404
        bool installs;
        bool archiveKept;
    };
    // In `published`, nullopt and an empty array differ: the first makes the API answer 404, the
    // second lists the asset without a digest. A mismatch discards the archive; a digest that
    // cannot be obtained, or is of another kind, keeps it, since the download itself may be good.
    for (const Row& row : std::vector<Row>{
             {"pinned digest matches (release API not needed)", right, std::nullopt, true, false},
             {"published digest matches", std::nullopt, ",\"digest\":\"sha256:" + right.toLatin1() + '"', true, false},
             {"published digest in upper case", std::nullopt, ",\"digest\":\"sha256:" + right.toUpper().toLatin1() + '"', true, false},
             {"published digest differs", std::nullopt, ",\"digest\":\"sha256:" + wrong.toLatin1() + '"', false, false},
             {"pinned digest differs: the published one does not override it", wrong, ",\"digest\":\"sha256:" + right.toLatin1() + '"', false, false},
             {"no digest published for the asset", std::nullopt, QByteArray(), false, true},
             {"digest of another kind", std::nullopt, ",\"digest\":\"md5:abc\"", false, true},
             {"release API unavailable", std::nullopt, std::nullopt, false, true},
         }) {
        SCOPED_TRACE(row.name);
        // `engine()` ignores a setup once an engine exists, so the old one has to go before this
        // row's pins can apply. Removing the folder then keeps an earlier install or kept archive
        // from deciding the result.
        engine_.reset();
        QDir(paths.appSupportDir()).removeRecursively();
        server.clearRequests();
        serveArchive(archive);
        if (row.published)
            publish(*row.published);
        else
            server.status(kApiPath, 404);
        EngineSetup setup = noSystemServers();
        if (row.pinned)
            setup.pinnedDigests = {{QStringLiteral("llama-b12651-bin-ubuntu-x64.tar.gz"), *row.pinned}};
        engine(setup);

        // Three outcomes: success gives an empty text, a kept archive means no digest could be
        // had, and a discarded one means the digests differ.
        EXPECT_EQ(install(), row.installs ? QString() : row.archiveKept ? kNoDigestMessage : kDigestMessage);
        EXPECT_EQ(engine().findServer().has_value(), row.installs);
        EXPECT_EQ(QFileInfo::exists(engine().engineDir() + QStringLiteral("/llama-b12651")), row.installs);
        EXPECT_EQ(QFile::exists(archivePath()), row.archiveKept);
        // A pinned digest settles the matter alone, even when it does not match, so the API is
        // asked only in the rows without one.
        EXPECT_EQ(server.requestCount(kApiPath), row.pinned ? 0 : 1);
    }
}

TEST_F(EngineInstallTest, AMismatchedArchiveIsDownloadedAgainNextTime)
{
    serveArchive(archive);
    publish(R"(,"digest":"sha256:)" + QByteArray(64, 'b') + '"');
    EXPECT_EQ(install(), kDigestMessage);
    publish(R"(,"digest":"sha256:)" + sha256Hex(archive) + '"');
    EXPECT_EQ(install(), "");
    // The mismatch removed the first archive, so the second attempt had to fetch it again; a kept
    // file would leave the count at 1.
    EXPECT_EQ(server.requestCount(kStoragePath), 2);
}

TEST_F(EngineInstallTest, AnArchiveThatDoesNotUnpackIsKeptAndReusedWithoutTraffic)
{
    const QByteArray broken = "this is not a gzip stream";
    serveArchive(broken);
    // The published digest is the right one for these bytes, so the install gets past the digest
    // check and fails in tar instead.
    publish(R"(,"digest":"sha256:)" + sha256Hex(broken) + '"');
    const QString failure = install();
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Exception: No se pudo descomprimir el motor: ")));
    EXPECT_TRUE(failure.contains(QStringLiteral("gzip"))) << failure;  // tar's own words
    EXPECT_EQ(readFile(archivePath()), broken);

    // The second attempt fails with the same text from the archive on disk, and the count stays at
    // 1 because nothing is downloaded again.
    EXPECT_EQ(install(), failure);
    EXPECT_EQ(server.requestCount(kStoragePath), 1);
}

TEST_F(EngineInstallTest, AnArchiveWithoutTheServerIsNotAnInstallation)
{
    // Digest and unpacking both succeed here; only the search for the server afterwards fails. The
    // archive is removed all the same, as unpacking it worked.
    const QByteArray other = archiveWith(paths.root(), QStringLiteral("README"));
    serveArchive(other);
    publish(R"(,"digest":"sha256:)" + sha256Hex(other) + '"');
    EXPECT_EQ(install(), "Exception: El motor de IA no se instaló correctamente");
    EXPECT_FALSE(QFile::exists(archivePath()));
}

TEST_F(EngineInstallTest, DownloadFailuresPassThroughAndTheNextAttemptResumes)
{
    Route route;
    route.body = bytesBody(archive);
    // The connection closes halfway through the body, which leaves a partial file beside the final
    // archive's name.
    route.cut = Cut{archive.size() / 2, Cut::Kind::Close};
    server.serve(kStoragePath, route);
    publish(R"(,"digest":"sha256:)" + sha256Hex(archive) + '"');
    EXPECT_EQ(install(), "HttpException: Descarga incompleta");
    const qint64 kept = QFileInfo(archivePath() + QStringLiteral(".part")).size();
    EXPECT_GT(kept, 0);
    serveArchive(archive);

    EXPECT_EQ(install(), "");
    // The recorded requests include the first, interrupted download, so the loop keeps the last
    // one for the storage address. With 1000 bytes kept, its range would read `bytes=1000-`.
    QByteArray lastRange;
    for (const auto& request : server.requests())
        if (request.path == kStoragePath)
            lastRange = request.header("range");
    EXPECT_EQ(lastRange, "bytes=" + QByteArray::number(kept) + '-');

    auto token = std::make_shared<CancelToken>();
    token->cancel();
    // With the installed server still in place nothing would be downloaded, and the token
    // cancelled beforehand would have nothing to stop.
    QDir(engine().engineDir()).removeRecursively();
    SystemInfo info;
    info.isArm = false;
    EXPECT_EQ(run(engine().ensureEngine(info, {}, token)), "Descarga cancelada");
    EXPECT_FALSE(engine().findServer().has_value());
}

// Whatever another user could have put in place or changed is never run.
TEST_F(EngineInstallTest, OnlyServersNoOtherUserCouldHaveChangedAreFound)
{
    const QString root = paths.root() + QStringLiteral("/trust");
    const QString folder = root + QStringLiteral("/bin");
    const QString program = folder + QStringLiteral("/llama-server");
    const QString link = root + QStringLiteral("/open/llama-server");
    EngineSetup setup = noSystemServers();
    // The link comes first in the list, so if it were accepted its own path would be returned
    // instead of the program's.
    setup.systemServers = {link, program};
    Engine& e = engine(setup);
    const auto mode = [](const QString& path, mode_t bits) {
        return ::chmod(QFile::encodeName(path).constData(), bits) == 0;
    };
    struct Row {
        const char* what;
        // A row whose preparation fails is skipped; giving the file to another user, for instance,
        // normally needs root.
        std::function<bool()> make; // false: cannot be made here
        std::optional<QString> found;
    };
    // The same program is tried under different owners and modes. Write access for others counts
    // against it on the file, its folder or an ancestor, and the sticky bit does not excuse the
    // folder.
    const std::vector<Row> rows = {
        {"ours, closed to others", [] { return true; }, program},
        {"writable by others", [&] { return mode(program, 0777); }, std::nullopt},
        {"writable by the group", [&] { return mode(program, 0775); }, std::nullopt},
        {"not executable", [&] { return mode(program, 0644); }, std::nullopt},
        {"in a folder others can write to", [&] { return mode(folder, 0777); }, std::nullopt},
        {"in a sticky folder others can write to", [&] { return mode(folder, 01777); }, std::nullopt},
        {"under an ancestor others can write to", [&] { return mode(root, 0777); }, std::nullopt},
        {"another user's (as under another account's home)",
         [&] { return ::chown(QFile::encodeName(program).constData(), 65534, 65534) == 0; }, std::nullopt},
        {"reached through a link in a folder others can write to",
         [&] {
             QDir().mkpath(QFileInfo(link).absolutePath());
             return mode(QFileInfo(link).absolutePath(), 0777) && QFile::link(program, link);
         },
         program}, // the link is passed over, the program it leads to is not
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The tree is rebuilt for each row, and the folder modes are set explicitly because those
        // of newly made folders depend on the umask.
        QDir(root).removeRecursively();
        writeProgram(program, "exit 0");
        mode(root, 0755);
        mode(folder, 0755);
        if (!row.make())
            continue;
        EXPECT_EQ(e.findServer(), row.found);
    }
}

// A server on disk counts only when it runs our command line: "--version" answers in time.
TEST_F(EngineInstallTest, AFoundServerThatDoesNotRunIsPassedOver)
{
    const QString fails = paths.root() + QStringLiteral("/fails/llama-server");
    const QString hangs = paths.root() + QStringLiteral("/hangs/llama-server");
    writeProgram(fails, "echo 'cannot execute binary file' >&2; exit 126");
    // `exec` turns the shell into the sleep itself, so ending that one process leaves no child
    // running.
    writeProgram(hangs, "exec sleep 600");
    EngineSetup setup = noSystemServers();
    setup.systemServers = {fails, hangs};
    Engine& e = engine(setup);
    writeFile(e.modelFile(tinyModel()), QByteArray(16, 'm'));
    // `findServer` goes by the file alone and does not run it, so the broken server is still
    // returned here; `start` is what turns it down.
    EXPECT_EQ(e.findServer(), fails); // there, and nobody else's
    const qint64 before = clock.monotonicMs();
    EXPECT_EQ(run(e.start(tinyModel())), "Exception: Falta el motor de IA");
    // Measured on the fake clock, so the wait costs no real time. The server that fails at once
    // adds nothing to the 5000 ms spent on the one that hangs.
    EXPECT_EQ(clock.monotonicMs() - before, 5000); // the one that hangs had its 5 s

    // The longer list of servers only takes effect in a new engine.
    engine_.reset();
    setup.systemServers = {fails, hangs, standinServer()};
    Engine& next = engine(setup);
    EXPECT_EQ(install(), "");
    EXPECT_TRUE(server.requests().empty());
    ASSERT_EQ(run(next.start(tinyModel())), "");
    EXPECT_TRUE(processAlive(standin.pid()));
    run(next.stop());
}

TEST_F(EngineInstallTest, ASystemWideServerNeedsNoDownload)
{
    defaultSetup.systemServers = {standinServer()};
    Engine& e = engineWithModel();
    EXPECT_EQ(install(), "");
    EXPECT_TRUE(server.requests().empty());
    // With a usable server on the system, the install must not even create the engine's own
    // folder.
    EXPECT_FALSE(QFileInfo::exists(e.engineDir()));
    ASSERT_EQ(run(e.start(tinyModel())), "");
    EXPECT_TRUE(processAlive(standin.pid()));
    run(e.stop());
}

} // namespace
