#pragma once

#include "app/services/agent/agent.h"
#include "app/services/engine/engine.h"
#include "app/services/native.h"
#include "app/services/settings.h"
#include "tests/app/agent/drive.h"
#include "tests/app/agent/fake_agent_controller.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/memory_preferences.h"
#include "tests/fakes/temp_paths.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace quib::test {

// An agent with a recording controller, a scripted host on the channel, settings in memory
// and virtual time starting on Thursday 5 March 2026 at 09:07.
class AgentTest : public ::testing::Test {
protected:
    AgentTest() { settings.load(); }
    void SetUp() override
    {
        Native::attach(host.appEnd());
        Native::init();
    }
    void TearDown() override { Native::detach(); }

    Engine& engine() { return engine_; }

    // One action to its end, with the virtual time it took.
    Driven<QString> run(const QString& type, const QString& arg)
    {
        return drive(agent._run(type, arg), clock);
    }

    MemoryPreferences preferences;
    Settings settings{preferences};
    FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(9, 7))};
    FakeAgentController controller;
    FakeHost host;
    QNetworkAccessManager network;

    TempPaths paths;

private:
    // The stand-in inference server (its path comes from the test's environment) is the only
    // server this engine can find.
    static EngineSetup standIn()
    {
        EngineSetup setup;
        setup.systemServers = {qEnvironmentVariable("QUIB_STANDIN_SERVER")};
        return setup;
    }
    Engine engine_{clock, paths, settings.endpoints, standIn()};

public:
    Agent agent{engine_, settings, controller, clock, network};
};

} // namespace quib::test
