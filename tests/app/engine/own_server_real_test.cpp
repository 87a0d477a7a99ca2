// The user's own server as a real llama-server with a key on loopback, and behind a TLS front
// (stunnel) with self-signed certificates made here.
#include "app/services/engine/engine.h"
#include "app/services/engine/server_check.h"
#include "tests/app/engine/async_helpers.h"
#include "tests/fakes/temp_paths.h"
#include "tests/support/real_llama.h"
#include "tests/support/run_task.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quib;
using namespace quib::test;

namespace {

// Given to the real server as its --api-key and to the client code as the right key; the tests use
// "otra-clave" as the wrong one.
const QString kKey = QStringLiteral("clave-de-prueba-123");

// Tells only that something takes TCP connections on the port within 200 ms, which is enough to
// see that the TLS front is listening.
bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// The server answers /health (which needs no key) with 200.
bool healthy(int port)
{
    // A refused or unfinished request has no status attribute, and toInt then gives 0, so both
    // count as not healthy. The manager is declared before the reply so that it is destroyed after
    // it.
    QNetworkAccessManager http;
    std::unique_ptr<QNetworkReply> reply(
        http.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)))));
    pumpUntil([&] { return reply->isFinished(); }, std::chrono::seconds(2));
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

// Asks politely first and kills after 3 s. A process that has already exited or never started is
// left alone, so callers need not check.
void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// A certificate for 127.0.0.1 and its key, made with openssl; its SHA-256 fingerprint.
struct Certificate {
    // pem and key are file paths, as stunnel's configuration needs them. The fingerprint is the
    // SHA-256 digest in hex, and stays empty when no certificate could be read.
    QString pem;
    QString key;
    QString fingerprint;
};

Certificate makeCertificate(const QString& dir, const QString& name)
{
    Certificate made{dir + "/" + name + ".pem", dir + "/" + name + ".key", {}};
    QProcess openssl;
    // The key is left without a passphrase so that stunnel can load it unattended. The address is
    // also given as a subjectAltName, since clients match IP addresses there; what remains to
    // object to is the missing authority.
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-keyout", made.key, "-out", made.pem, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                              "subjectAltName=IP:127.0.0.1"});
    openssl.waitForFinished(20000);
    const auto certificates = QSslCertificate::fromPath(made.pem);
    if (!certificates.isEmpty())
        made.fingerprint = QString::fromLatin1(certificates.first().digest(QCryptographicHash::Sha256).toHex());
    return made;
}

// The model server and both certificates are made once and shared by all tests, so the model is
// loaded a single time. The TLS front belongs to one test and is stopped after it.
class OwnServerRealTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Leaving early keeps llama_ null, which SetUp takes as the sign to skip.
        if (!realLlamaDir() || QStandardPaths::findExecutable("stunnel4").isEmpty())
            return;
        dir_ = new QTemporaryDir;
        llama_ = new QProcess;
        port_ = freeLoopbackPort();
        // Output is thrown away, since nobody reads it and QProcess would otherwise keep it in
        // memory.
        llama_->setStandardOutputFile(QProcess::nullDevice());
        llama_->setStandardErrorFile(QProcess::nullDevice());
        llama_->start(*realLlamaDir() + "/llama-server",
                      {"-m", *realLlamaDir() + "/tiny-scripted.gguf", "--alias", "tiny", "--host", "127.0.0.1",
                       "--port", QString::number(port_), "-c", "4096", "--no-webui", "--parallel", "1", "--api-key",
                       kKey});
        // Loading may take up to 60 s, but a server that exits ends the wait at once. The outcome
        // is checked in SetUp, test by test.
        pumpUntil([] { return healthy(port_) || llama_->state() == QProcess::NotRunning; }, std::chrono::seconds(60));
        first_ = new Certificate(makeCertificate(dir_->path(), "first"));
        second_ = new Certificate(makeCertificate(dir_->path(), "second"));
    }
    static void TearDownTestSuite()
    {
        // llama_ is null when the suite was skipped. The server is stopped before the directory
        // and certificates are deleted.
        if (llama_)
            stopProcess(*llama_);
        delete llama_;
        delete first_;
        delete second_;
        delete dir_;
        llama_ = nullptr;
    }
    void SetUp() override
    {
        // The order matters: once the server directory is known to exist, a null llama_ can only
        // mean that stunnel4 was not found.
        if (!realLlamaDir())
            GTEST_SKIP() << kNoRealLlama;
        if (!llama_)
            GTEST_SKIP() << "stunnel4 is not installed (scripts/install-deps.sh)";
        ASSERT_TRUE(healthy(port_)) << "the real server did not start";
        ASSERT_FALSE(first_->fingerprint.isEmpty());
    }
    void TearDown() override
    {
        if (tunnel_)
            stopProcess(*tunnel_);
    }

    // A TLS front with `certificate` before the real server; its https address.
    QString tlsFront(const Certificate& certificate)
    {
        // A test may ask for several fronts in turn. The previous one is stopped first, because
        // the configuration file is overwritten; each front gets a new port.
        if (tunnel_)
            stopProcess(*tunnel_);
        const int port = freeLoopbackPort();
        const QString config = dir_->path() + "/stunnel.conf";
        QFile file(config);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // foreground keeps stunnel as the direct child, so stopProcess reaches it, and the empty
        // pid setting means that no pid file is written. Decrypted traffic goes on to the plain
        // port of the real server.
        file.write(QStringLiteral("foreground = yes\npid =\n[own]\naccept = 127.0.0.1:%1\nconnect = 127.0.0.1:%2\n"
                                  "cert = %3\nkey = %4\n")
                       .arg(port)
                       .arg(port_)
                       .arg(certificate.pem, certificate.key)
                       .toUtf8());
        // Closing flushes the text to disk, which has to happen before stunnel reads it.
        file.close();
        tunnel_ = std::make_unique<QProcess>();
        tunnel_->setStandardOutputFile(QProcess::nullDevice());
        tunnel_->setStandardErrorFile(QProcess::nullDevice());
        tunnel_->start("stunnel4", {config});
        pumpUntil([&] { return accepts(port) || tunnel_->state() == QProcess::NotRunning; }, std::chrono::seconds(10));
        return QStringLiteral("https://127.0.0.1:%1").arg(port);
    }
    // The model name matches the --alias the server was started with. Without a fingerprint no
    // certificate is trusted in advance.
    OwnServer server(QString address, QString fingerprint = {}) const
    {
        OwnServer own;
        own.address = std::move(address);
        own.model = "tiny";
        own.trustedFingerprint = std::move(fingerprint);
        return own;
    }
    QString plain() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // Picks the lines with the given outcome. An empty list for false means that no step failed,
    // and otherwise its texts explain the failure in the test output.
    static QStringList texts(const ServerCheck& check, bool ok)
    {
        QStringList out;
        for (const auto& line : check.lines)
            if (line.ok == ok)
                out << line.text;
        return out;
    }

    std::unique_ptr<Clock> clock = makeSystemClock();
    std::unique_ptr<QProcess> tunnel_;
    static inline QTemporaryDir* dir_ = nullptr;
    static inline QProcess* llama_ = nullptr;
    static inline int port_ = 0;
    static inline Certificate* first_ = nullptr;
    static inline Certificate* second_ = nullptr;
};

} // namespace

TEST_F(OwnServerRealTest, TheConnectionTestWithTheRightKeyAndAWrongOne)
{
    const QStringList models = runTask(listServerModels(*clock, server(plain()), kKey));
    EXPECT_EQ(models, QStringList{"tiny"});

    const ServerCheck check = runTask(checkServer(*clock, server(plain()), kKey), std::chrono::seconds(60));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(port_);
    EXPECT_EQ(check.host, host);
    EXPECT_TRUE(texts(check, false).isEmpty()) << texts(check, false).join(" | ").toStdString();
    // The steps are reported in a fixed order: reachable, key, model, format and writing speed.
    // Each adds one line.
    ASSERT_EQ(check.lines.size(), 5u);
    EXPECT_EQ(check.lines[0].text, "Tu servidor " + host + " responde.");
    EXPECT_EQ(check.lines[1].text, "Acepta la clave.");
    EXPECT_EQ(check.lines[2].text, "Conoce el modelo «tiny».");
    EXPECT_EQ(check.lines[3].text, "Responde siguiendo el formato pedido.");
    // The rest of this line depends on how fast the machine is, so only its beginning is compared.
    EXPECT_TRUE(check.lines[4].text.startsWith("Escribe ")) << check.lines[4].text;
    // Equals the -c value the server was started with, so it was read from the server and not
    // assumed.
    EXPECT_EQ(check.contextTokens, 4096);
    EXPECT_TRUE(check.untrustedFingerprint.isEmpty());

    const ServerCheck refused = runTask(checkServer(*clock, server(plain()), "otra-clave"), std::chrono::seconds(60));
    // The check ends at the first failed step: the server still counts as reachable, then the key
    // is refused, and the model is never asked about.
    ASSERT_EQ(refused.lines.size(), 2u);
    EXPECT_TRUE(refused.lines[0].ok);
    EXPECT_FALSE(refused.lines[1].ok);
    EXPECT_EQ(refused.lines[1].text, "Tu servidor " + host + " no acepta la clave. Revísala en Ajustes > Motor.");
}

// The engine's turn requests go to the own server, with its key, and nothing local runs.
TEST_F(OwnServerRealTest, TheEngineTalksToTheOwnServer)
{
    TempPaths paths;
    Endpoints endpoints;
    Engine engine(*clock, paths, endpoints);
    // The address carries the /v1 suffix here, while the connection test uses it without, so both
    // forms have to work.
    OwnServer own = server(plain() + "/v1");
    own.contextTokens = 1000; // the server's own /props win
    runTask(engine.useOwnServer(own, kKey));
    // running() stands for a local process and ready() for being able to chat; with an own server
    // only the second holds.
    EXPECT_FALSE(engine.running());
    EXPECT_TRUE(engine.ready());
    const std::vector<Message> messages{{"system", "Eres Quib."}, {"user", "hola"}};
    const int counted = runTask(engine.promptTokens(messages));
    nlohmann::ordered_json schema;
    schema["type"] = "object";
    const ChatReply reply = runTask(engine.chatReply(messages, schema), std::chrono::seconds(60));
    EXPECT_EQ(reply.content, R"({"say":"¡Hola! Soy Quib.","actions":[],"continue":false})");
    EXPECT_EQ(reply.promptTokens, counted);
    // The budget is the context minus the room kept for the reply. It starts from 4096, not from
    // the 1000 set above.
    EXPECT_EQ(runTask(engine.promptBudgetTokens()), 4096 - Engine::kReplyTokens);
    // The same prompt again is read from the server's cache.
    const ChatReply again = runTask(engine.chatReply(messages, schema), std::chrono::seconds(60));
    // promptEvaluated counts only the tokens that were processed anew, so a cached prompt brings
    // it below the full count.
    EXPECT_LT(again.promptEvaluated, counted);

    // Switching to a wrong key succeeds, and the refusal appears only with the next chat request.
    // The switch needs no stop in between.
    runTask(engine.useOwnServer(own, "otra-clave"));
    try {
        runTask(engine.chatReply(messages, schema), std::chrono::seconds(60));
        ADD_FAILURE() << "a refused key answered";
    } catch (const QuibError& error) {
        // The kind marks the failure as one of the user's own server, and the message points to
        // the settings where the key can be changed.
        EXPECT_EQ(error.kind(), Failure::ownServer);
        EXPECT_EQ(userMessageOf(error), QStringLiteral("Tu servidor 127.0.0.1:%1 no acepta la clave. Revísala en "
                                                       "Ajustes > Motor.")
                                            .arg(port_));
    }
    runTask(engine.stop());
    EXPECT_FALSE(engine.ready());
}

// A certificate no authority signed is refused and named; trusted by its fingerprint it works;
// another certificate is refused even with the first one's fingerprint stored.
TEST_F(OwnServerRealTest, CertificatesAreTrustedOnlyByTheirFingerprint)
{
    struct Row {
        const Certificate* served;
        QString trusted;
        bool works;
    };
    // The last row stores the fingerprint of the first certificate while the second is served, so
    // having some fingerprint stored must not be enough.
    const std::vector<Row> rows = {
        {first_, {}, false},
        {first_, first_->fingerprint, true},
        {second_, first_->fingerprint, false},
    };
    for (const Row& row : rows) {
        const QString address = tlsFront(*row.served);
        // Taken from the address, because every front listens on a new port that the messages have
        // to name.
        const QString host = QUrl(address).host() + ":" + QString::number(QUrl(address).port());
        const ServerCheck check =
            runTask(checkServer(*clock, server(address, row.trusted), kKey), std::chrono::seconds(60));
        EXPECT_EQ(check.host, host);
        if (row.works) {
            EXPECT_TRUE(texts(check, false).isEmpty()) << texts(check, false).join(" | ").toStdString();
            EXPECT_EQ(check.lines.size(), 5u);
            EXPECT_TRUE(check.untrustedFingerprint.isEmpty());
            continue;
        }
        // A refused certificate ends the check at its first line, before the key or the model
        // comes up.
        ASSERT_EQ(check.lines.size(), 1u) << row.served->pem.toStdString();
        EXPECT_FALSE(check.lines[0].ok);
        EXPECT_EQ(check.lines[0].text, "No me fío del certificado de " + host +
                                           ": no es uno que hayas aceptado. Si el servidor es tuyo, compruébalo y "
                                           "acéptalo en Ajustes > Motor.");
        // Reports the certificate that was actually served, so in the last row it is the second
        // one's fingerprint and not the stored one. This is the value a user would compare and
        // accept.
        EXPECT_EQ(check.untrustedFingerprint, row.served->fingerprint);
    }
}
