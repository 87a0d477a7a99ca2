// This machine's speed with the loaded model: a short fixed request, streamed, at most
// kSpeedTestLimit.
#include "app/services/engine/chat_client.h"

#include "app/services/engine/chat_stream.h"
#include "app/services/engine/reply_wait.h"

#include <QRegularExpression>

namespace quib {

namespace {

// Ordinary Spanish, for the words-per-token ratio of the model's vocabulary.
const char* const kSampleText =
    "Buenos días. Hoy hace sol en la ciudad y el parque está lleno de gente que pasea, corre o "
    "lee tranquilamente en los bancos. Recuerda que a las cinco tienes una reunión con tu equipo "
    "y que después quieres comprar pan, fruta y un regalo para el cumpleaños de tu hermana.";

const char* const kSpeedPrompt =
    "Cuéntame en cuatro o cinco frases qué se puede hacer un domingo por la tarde en una ciudad "
    "pequeña cuando llueve.";

constexpr int kSpeedReplyTokens = 64;
// Spanish text in the vocabularies of these models, when the server cannot tokenize.
constexpr double kTypicalWordsPerToken = 0.6;

// A missing or non-numeric field reads as 0, which the checks in measureSpeed treat as no figure.
double number(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0;
}

} // namespace

// Works in two steps: the sample text is tokenized for the words-per-token ratio, then a short
// reply is streamed and timed. The server's own timings are preferred, with the arrival times of
// the pieces as a substitute. Running out of time is no failure: whatever was measured by then is
// returned. The request is not entered in chatInFlight_, so abortChat does not reach it.
QCoro::Task<ModelSpeed> ChatClient::measureSpeed()
{
    const ServerLink link = linked();
    ModelSpeed speed;
    const QString sample = QString::fromUtf8(kSampleText);
    nlohmann::ordered_json tokenizeBody; // built apart: g++ 12 and braced lists in co_await
    tokenizeBody["content"] = sample.toStdString();
    const QString tokenizePath = QStringLiteral("/tokenize");
    const auto tokens = co_await postJson(tokenizePath, std::move(tokenizeBody));
    const qsizetype words = sample.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
    // The sample has 51 words, so 85 tokens would give 0.6. An empty token list takes the typical
    // value, which also avoids a division by zero.
    if (tokens && tokens->contains("tokens") && (*tokens)["tokens"].is_array() && !(*tokens)["tokens"].empty())
        speed.wordsPerToken = double(words) / double((*tokens)["tokens"].size());
    else
        speed.wordsPerToken = kTypicalWordsPerToken;
    // The connection may have changed during the wait above, so the link is asked for again before
    // the next request; its value is not used.
    linked();

    nlohmann::ordered_json body;
    if (!link.model.isEmpty())
        body["model"] = link.model.toStdString();
    nlohmann::ordered_json message;
    message["role"] = "user";
    message["content"] = kSpeedPrompt;
    body["messages"] = nlohmann::ordered_json::array();
    body["messages"].push_back(std::move(message));
    body["max_tokens"] = kSpeedReplyTokens;
    body["stream"] = true;
    body["timings_per_token"] = true;
    body["cache_prompt"] = false; // the prompt's reading is part of the figure
    ReplyPtr reply(send(QStringLiteral("/v1/chat/completions"), QByteArray::fromStdString(body.dump())));

    // Each streamed piece carries the timings so far; the last one that arrived in time counts.
    const qint64 deadlineMs = clock_.monotonicMs() + kSpeedTestLimit.count();
    // Holds the bytes after the last newline, since a read can end in the middle of a line. If the
    // reply ends without figures, this remainder goes to answerOf as the body.
    QByteArray pending;
    bool answered = false;
    bool outOfTime = false;
    // Servers that give no timings: the pieces of content and when they came.
    int pieces = 0;
    qint64 firstPieceMs = 0;
    qint64 lastPieceMs = 0;
    for (;;) {
        const qint64 leftMs = deadlineMs - clock_.monotonicMs();
        outOfTime = leftMs <= 0;
        if (outOfTime)
            break;
        const bool inTime = co_await ReplyWait(reply.get(), ReplyWait::Until::Data, &clock_, Millis(leftMs));
        outOfTime = !inTime;
        if (outOfTime)
            break;
        pending += reply->readAll();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!line.startsWith("data:"))
                continue;
            // The closing "[DONE]" is not valid JSON, so it parses to a discarded value and the
            // is_object tests skip it.
            const auto piece = nlohmann::json::parse(line.mid(5).toStdString(), nullptr, false);
            const auto content = nlohmann::json::json_pointer("/choices/0/delta/content");
            if (piece.is_object() && piece.contains(content) && piece.at(content).is_string() &&
                !piece.at(content).get_ref<const std::string&>().empty()) {
                lastPieceMs = clock_.monotonicMs();
                // Only the first piece with text sets the start; lastPieceMs moves with each one.
                if (pieces++ == 0)
                    firstPieceMs = lastPieceMs;
            }
            if (!piece.is_object() || !piece.contains("timings") || !piece["timings"].is_object())
                continue;
            const auto& timings = piece["timings"];
            answered = true;
            speed.promptTokensPerSec = number(timings, "prompt_per_second");
            // 32 tokens in 800 ms give 32 * 1000 / 800 = 40 per second. With fewer than two tokens
            // or no elapsed time, the earlier figure stays.
            const double predicted = number(timings, "predicted_n");
            const double predictedMs = number(timings, "predicted_ms");
            if (predicted >= 2 && predictedMs > 0)
                speed.tokensPerSec = predicted * 1000.0 / predictedMs;
        }
        if (reply->isFinished())
            break;
    }
    // Reached with the reply still running when time ran out; aborting stops a generation nobody
    // reads any more.
    if (!reply->isFinished())
        reply->abort();
    // Each piece stands for one token, and the first only starts the clock: 11 pieces over 500 ms
    // are 10 intervals, so 20 per second. Two pieces with the same time stamp give no figure, as
    // the divisor would be 0.
    if (!answered && pieces >= 2 && lastPieceMs > firstPieceMs) {
        answered = true;
        speed.tokensPerSec = double(pieces - 1) * 1000.0 / double(lastPieceMs - firstPieceMs);
    }
    // The reply ended by itself without a usable figure. A status other than 200 becomes the
    // server's failure; a 200 with neither timings nor enough pieces is an error as well.
    if (!answered && !outOfTime) {
        const HttpAnswer answer = answerOf(*reply, pending);
        if (answer.status != 200)
            throw failureOf(answer);
        throw QuibError(QStringLiteral("La IA respondió %1").arg(answer.status));
    }
    co_return speed;
}

} // namespace quib
