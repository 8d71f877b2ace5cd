// Shared pieces of the stability tester's window tests: the fixture and a watcher of pumps.
#pragma once

#include "kestrom/frmFractal.h"
#include "kestrom/frmMain.h"

#include "support/TestSupport.h"

#include <QTimer>

#include <functional>
#include <memory>


namespace kestromtest {

// Calls `watch` on every turn of the event loop, the drawing run's pumps included. A watcher
// never runs nested inside itself, so whatever may start or stop a run should go through
// testsupport::later().
class PumpWatcher {
public:
    explicit PumpWatcher(std::function<void()> watch)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(watch));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// Fresh windows for every test (the reset raises no Unload, so the main window's End never runs).
// Every pump handles events, so that watchers see each pump of the run.
class KestromTest : public testsupport::FormTest {
protected:
    void SetUp() override
    {
        testsupport::FormTest::SetUp();
        tk::testing::setPumpGate(std::chrono::microseconds(0));
    }
    void TearDown() override
    {
        tk::testing::setPumpGate(tk::kPumpGate);
        testsupport::FormTest::TearDown();
    }

    kestrom::frmMain& showMain()
    {
        auto& main = tk::form<kestrom::frmMain>();
        main.Show();
        return main;
    }
    kestrom::frmFractal& generator() { return tk::form<kestrom::frmFractal>(); }
};

} // namespace kestromtest
