/*
 * Installs the speech model from a local file server and checks what is left on disk and how many
 * requests it took. Each test serves an archive at the model's path, runs the install through the
 * engine and reads back its failure text, which is empty on success. The fixture points the
 * engine's speech host at the server, so the archive must be served before the install begins.
 * Besides the normal install, the tests cover broken archives, links standing in the way and a
 * failed download.
 */
#include "app/services/engine/engine.h"
#include "tests/app/engine/engine_fixture.h"
#include "tests/fixtures/file_server/file_server.h"
#include "tests/support/zip_archive.h"

#include <gtest/gtest.h>

using namespace quib;
using namespace quib::test;

namespace {

const QString kZipPath = QStringLiteral("/vosk/models/vosk-model-small-es-0.42.zip");

class SpeechModelTest : public EngineFixture {
protected:
    // `server` is already built when this body runs, so its address can be taken here. The path is
    // left empty because the engine adds its own, which has to match kZipPath.
    SpeechModelTest() { endpoints.speechModelHost = server.url(QString()); }

    void serveZip(const QByteArray& bytes) { server.serve(kZipPath, Route{bytesBody(bytes)}); }
    // Runs one whole install with a fresh cancel token and returns the failure's text, "" when the
    // model is in place.
    QString install(std::function<void(const DlProgress&)> onProgress = {})
    {
        return run(engine().ensureSpeechModel(std::move(onProgress), std::make_shared<CancelToken>()));
    }
    QString target() { return engine().baseDir() + QStringLiteral("/speech/es-ES"); }
    // Lists hidden entries too; otherwise a leftover such as ".unpacking" would go unseen.
    QStringList speechFolder() { return QDir(engine().baseDir() + QStringLiteral("/speech")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    FileServer server;
};

} // namespace

TEST_F(SpeechModelTest, UnpacksTheModelIntoPlaceAndReusesItWithoutTraffic)
{
    const QByteArray zip = zipOf(paths.root(), {QStringLiteral("vosk-model-small-es-0.42/am/final.mdl"),
                                                QStringLiteral("vosk-model-small-es-0.42/conf/model.conf")});
    ASSERT_FALSE(zip.isEmpty());
    serveZip(zip);
    std::vector<DlProgress> reports;
    EXPECT_EQ(install([&](const DlProgress& p) { reports.push_back(p); }), "");

    EXPECT_EQ(engine().speechModelDir(), target());
    // The archive helper writes each entry's own path as its content, so this also proves that the
    // right entry landed here. The archive's top folder is gone from the installed path.
    EXPECT_EQ(readFile(target() + QStringLiteral("/am/final.mdl")), "vosk-model-small-es-0.42/am/final.mdl");
    EXPECT_TRUE(QFile::exists(target() + QStringLiteral("/conf/model.conf")));
    EXPECT_EQ(speechFolder(), QStringList{QStringLiteral("es-ES")});  // no zip, no staging left
    ASSERT_FALSE(reports.empty());
    // The last report must count the whole archive, so a progress bar ends full.
    EXPECT_EQ(reports.back().received, zip.size());

    // With the log cleared, any request in the second install would show; the installed model has
    // to be enough.
    server.clearRequests();
    EXPECT_EQ(install(), "");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SpeechModelTest, AnArchiveThatIsNoModelFailsAndIsFetchedAfreshNextTime)
{
    struct Row {
        const char* name;
        QByteArray zip;
        QString failurePrefix;
    };
    const std::vector<Row> rows{
        {"not a zip", "this is not a zip", QStringLiteral("Exception: No se pudo descomprimir el modelo de voz: ")},
        {"a zip without a model", zipOf(paths.root(), {QStringLiteral("vosk-model-small-es-0.42/README")}),
         QStringLiteral("Exception: El modelo de voz no se instaló correctamente")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts without a speech folder and with an empty log, so its count of requests
        // is its own.
        QDir(engine().baseDir() + QStringLiteral("/speech")).removeRecursively();
        server.clearRequests();
        serveZip(row.zip);
        EXPECT_TRUE(install().startsWith(row.failurePrefix));
        EXPECT_FALSE(QFileInfo::exists(target()));
        EXPECT_TRUE(speechFolder().isEmpty()) << speechFolder().join(' ').toStdString();
        // The second install fails again, but it must have asked the server again: two requests in
        // all show that the bad archive was not kept and reused.
        EXPECT_NE(install(), "");
        EXPECT_EQ(server.requestCount(kZipPath), 2);
    }

    // A model at the top of the archive is taken too, and replaces a folder that held none;
    // a link standing there goes, never what it points to.
    serveZip(zipOf(paths.root(), {QStringLiteral("am/final.mdl")}));
    const QString outside = paths.root() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/keep"), "x");
    // The first pass puts a folder holding only a stale file at the target, the second a link to
    // `outside`. Both must end as a real folder with the model and without the stale file.
    for (const bool link : {false, true}) {
        QDir(target()).removeRecursively();
        QFile::remove(target());
        if (link)
            ASSERT_TRUE(QFile::link(outside, target()));
        else
            writeFile(target() + QStringLiteral("/stale"), "x");
        EXPECT_EQ(install(), "");
        EXPECT_TRUE(QFile::exists(target() + QStringLiteral("/am/final.mdl")));
        EXPECT_FALSE(QFileInfo(target()).isSymLink());
        EXPECT_FALSE(QFile::exists(target() + QStringLiteral("/stale")));
        // Deleting through the link would have taken this file with it.
        EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep")));
    }
}

TEST_F(SpeechModelTest, AStagingFolderThatIsALinkIsNeverFollowed)
{
    serveZip(zipOf(paths.root(), {QStringLiteral("vosk-model-small-es-0.42/am/final.mdl")}));
    const QString outside = paths.root() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/keep"), "x");
    // The parent folder has to exist before a link can be made inside it.
    QDir().mkpath(engine().baseDir() + QStringLiteral("/speech"));
    // The link takes the name the engine unpacks under. Following it would either unpack the model
    // into `outside` or clear what is stored there.
    ASSERT_TRUE(QFile::link(outside, engine().baseDir() + QStringLiteral("/speech/.unpacking")));

    EXPECT_EQ(install(), "");
    EXPECT_TRUE(QFile::exists(target() + QStringLiteral("/am/final.mdl")));
    // The exact list catches both kinds of damage: a lost "keep" and a file added beside it.
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("keep")});
    EXPECT_EQ(speechFolder(), QStringList{QStringLiteral("es-ES")});
}

TEST_F(SpeechModelTest, DownloadFailuresPassThroughAndLeaveNoModel)
{
    // The server answers 404, and the download's own error text has to reach the caller unchanged,
    // with no target folder created.
    server.status(kZipPath, 404);
    EXPECT_EQ(install(), "HttpException: Descarga fallida (HTTP 404)");
    EXPECT_FALSE(QFileInfo::exists(target()));
}
