/*
 * Checks how the agent turns a request for a video or for music into a page opened on the desktop,
 * using a real HTTP server on loopback. A test scripts the site's answer, runs a tool through
 * agent._run, then compares the returned sentence, the URLs the fake desktop recorded and the
 * requests the site received. The server answers on its own threads, so the script, the hold flag
 * and the request log share one mutex.
 */
#include "tests/app/agent/agent_fixture.h"
#include "tests/app/agent/fake_desktop.h"
#include "tests/support/run_task.h"

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace quib;
using namespace quib::test;

namespace {

// The video site on loopback: answers "/results" with a scripted page, records each request,
// and can hold its answer until released (for the time limit).
class VideoSite {
public:
    VideoSite()
    {
        server_.Get("/results", [this](const httplib::Request& request, httplib::Response& response) {
            // Waiting on released_ gives the mutex up, so script(), requests() and release() still
            // work while an answer is held.
            std::unique_lock lock(mutex_);
            // Recorded before the wait, so a test can see that a request has arrived although its
            // answer is still held.
            requests_.push_back(request);
            released_.wait(lock, [this] { return !hold_; });
            response.status = status_;
            response.set_content(page_, "text/html; charset=utf-8");
        });
        server_.set_keep_alive_max_count(1);   // one request per connection: stop() is quick
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~VideoSite()
    {
        // A handler still waiting on hold_ would keep the server thread from finishing, and join()
        // would block for good.
        release();
        server_.stop();
        thread_.join();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    void script(int status, std::string page, bool hold = false)
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        page_ = std::move(page);
        hold_ = hold;
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        hold_ = false;
        released_.notify_all();
    }
    std::vector<httplib::Request> requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<httplib::Request> requests_;
    int status_ = 200;
    std::string page_;
    bool hold_ = false;
};

class AgentVideoTest : public AgentTest {
protected:
    AgentVideoTest() { settings.endpoints.videoSite = site.base(); }

    // Drops the first element of each recorded call and joins the rest with spaces, which leaves
    // the URL in these tests.
    QStringList opened() const
    {
        QStringList out;
        for (const QStringList& call : desktop.calls())
            out << call.mid(1).join(' ');
        return out;
    }

    VideoSite site;
    FakeDesktop desktop;
};

const std::string kPage =
    R"(<script>var ytInitialData = {"contents":[{"videoRenderer":{"videoId":"dQw4w9WgXcQ","title":"x"}},)"
    R"({"videoRenderer":{"videoId":"abcdefghijk"}}]};</script>)";

} // namespace

TEST_F(AgentVideoTest, TheFirstVideoOfTheResultsPageIsOpened)
{
    struct Case {
        int status;
        std::string page;
        QString opened;   // below the site
        QString result;
    };
    // An accepted id is played even when the status is 500. In the third row one id has five
    // characters and the other follows a space after the colon; neither is accepted, so the
    // results page is opened, as it is for the 404 with no body.
    const Case cases[] = {
        {200, kPage, "/watch?v=dQw4w9WgXcQ", "Reproduciendo en YouTube lo que se parece a \"canción ñandú\"."},
        {500, kPage, "/watch?v=dQw4w9WgXcQ", "Reproduciendo en YouTube lo que se parece a \"canción ñandú\"."},
        {200, R"({"videoId":"short"} {"videoId": "dQw4w9WgXcQ"})", "/results?search_query=canci%C3%B3n+%C3%B1and%C3%BA",
         "Abrí los resultados de YouTube para \"canción ñandú\"."},
        {404, "", "/results?search_query=canci%C3%B3n+%C3%B1and%C3%BA",
         "Abrí los resultados de YouTube para \"canción ñandú\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        site.script(c.status, c.page);
        desktop.clearCalls();
        EXPECT_EQ(runTask(agent._run("play_youtube", "canción ñandú")), c.result);
        EXPECT_EQ(opened(), QStringList{site.base() + c.opened});
    }

    // The request log is not cleared between cases, so four rows leave four requests.
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 4u);
    const httplib::Request& first = requests.front();
    EXPECT_EQ(first.target, "/results?search_query=canci%C3%B3n+%C3%B1and%C3%BA");
    EXPECT_EQ(first.get_header_value("User-Agent"),
              "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 Safari/605.1.15");
    EXPECT_EQ(first.get_header_value("Accept-Language"), "es-ES,es;q=0.9");
}

TEST_F(AgentVideoTest, MusicWithoutSpotifySearchesTheOfficialAudio)
{
    site.script(200, kPage);
    EXPECT_EQ(runTask(agent._run("play_music", "Rosalía")),
              "Reproduciendo en YouTube lo que se parece a \"Rosalía audio oficial\".");
    ASSERT_EQ(site.requests().size(), 1u);
    // get_param_value returns the decoded query, so the text is compared without its percent
    // escapes.
    EXPECT_EQ(site.requests()[0].get_param_value("search_query"), "Rosalía audio oficial");
    EXPECT_EQ(opened(), QStringList{site.base() + "/watch?v=dQw4w9WgXcQ"});
}

TEST_F(AgentVideoTest, ASlowOrMissingSiteFallsBackToTheResultsPage)
{
    site.script(200, kPage, /*hold=*/true);
    bool done = false;
    QString result;
    // The lambda object dies at the end of this statement while the coroutine is still suspended.
    // References passed as parameters live on in the coroutine's frame; captures would dangle.
    auto task = [](Agent& a, QString& out, bool& finished) -> QCoro::Task<> {
        out = co_await a._run("play_youtube", "lento");
        finished = true;
    }(agent, result, done);
    // The clock may move only once the request is in flight, so that the time limit is what ends
    // it.
    while (site.requests().empty())
        drainEvents();
    // 9999 ms leaves the task waiting and one more reaches the limit of 10,000 ms.
    clock.advance(Millis(9999));
    EXPECT_FALSE(done);
    clock.advance(Millis(1));
    runTask(std::move(task));
    EXPECT_EQ(result, "Abrí los resultados de YouTube para \"lento\".");
    EXPECT_EQ(opened(), QStringList{site.base() + "/results?search_query=lento"});
    site.release();

    desktop.clearCalls();
    settings.endpoints.videoSite = "http://127.0.0.1:1";   // nothing listens there
    EXPECT_EQ(runTask(agent._run("play_youtube", "nada")), "Abrí los resultados de YouTube para \"nada\".");
    EXPECT_EQ(opened(), QStringList{"http://127.0.0.1:1/results?search_query=nada"});
}
