// Shared pieces of the stability tester's window tests: the fixture and a watcher of pumps.
#pragma once

#include "kestrom/frmFractal.h"
#include "kestrom/frmMain.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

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

// Starts a run with Begin and calls `done` in every pump while the generator is open; once it
// returns true, Stop is clicked (once, from the event loop). Returns when the run has ended:
// whether `done` held. A run that gets nowhere within `deadline` is stopped all the same and
// fails the test, instead of running into the test's time-out.
inline bool runUntil(kestrom::frmMain& main, kestrom::frmFractal& gen, const std::function<bool()>& done,
                     std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    bool held = false, stopAsked = false;
    QElapsedTimer clock;
    clock.start();
    PumpWatcher watcher([&] {
        if (stopAsked || !gen.IsLoaded())
            return;
        held = done();
        if (held || clock.elapsed() > deadline.count()) {
            stopAsked = true;
            testsupport::later([&gen] { gen.cmdStop.click(); });
        }
    });
    main.cmdBegin.click();
    if (stopAsked && !held)
        ADD_FAILURE() << "the run was stopped after " << deadline.count() << " ms without getting there";
    return held;
}

// Fresh windows for every test (the reset raises no Unload, so the main window's End never runs).
// Every pump handles events, so that watchers see each pump of the run. A test whose run is still
// drawing after kTestDeadline fails, and its run is stopped: a stop that never comes ends the
// test, not the test binary's time-out.
class KestromTest : public testsupport::FormTest {
protected:
    static constexpr std::chrono::seconds kTestDeadline{120};

    void SetUp() override
    {
        testsupport::FormTest::SetUp();
        tk::testing::setPumpGate(std::chrono::microseconds(0));
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, &m_deadline, [] {
            auto& gen = tk::form<kestrom::frmFractal>();
            if (!gen.IsLoaded())
                return;
            ADD_FAILURE() << "the run was still going " << kTestDeadline.count() << " s after the test began";
            gen.cmdStop.click();
        });
        m_deadline.start(kTestDeadline);
    }
    void TearDown() override
    {
        m_deadline.stop();
        testsupport::FormTest::TearDown(); // the pump's gate too
    }

    kestrom::frmMain& showMain()
    {
        auto& main = tk::form<kestrom::frmMain>();
        main.Show();
        return main;
    }
    kestrom::frmFractal& generator() { return tk::form<kestrom::frmFractal>(); }

private:
    QTimer m_deadline;
};

} // namespace kestromtest
