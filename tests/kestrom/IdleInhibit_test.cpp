// The generator keeps the machine awake while it draws: the idle inhibit asked of a stand-in
// desktop on a private session bus (support/inhibit_service.py), and lifted however the run stops.
#include "KestromTest.h"

#include "support/X11Client.h"

#include "toolkit/app/Program.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <csignal>
#include <optional>

namespace {

using kestrom::frmFractal;
using kestromtest::KestromTest;
using kestromtest::PumpWatcher;
using testsupport::later;

// Sets an environment variable (or removes it, for nullopt) while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : m_name(name)
        , m_old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~ScopedEnv() { set(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// A session bus of its own with the stand-in desktop on it, named by DBUS_SESSION_BUS_ADDRESS
// while it lives.
class StandInDesktop {
public:
    explicit StandInDesktop(const QStringList& services)
    {
        // A session bus that starts no service on demand: the machine's own desktop portal must
        // not answer in the stand-in's place.
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)
            || config.write("<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                            "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                            "<allow own=\"*\"/></policy>"
                            "</busconfig>\n") < 0) {
            ADD_FAILURE() << "cannot write the bus configuration";
            return;
        }
        config.close();
        m_bus.setProgram(QStringLiteral("dbus-daemon"));
        m_bus.setArguments({QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address")});
        m_bus.setProcessChannelMode(QProcess::SeparateChannels);
        m_bus.start();
        if (!m_bus.waitForStarted(30000) || !waitForLine(m_bus, m_address)) {
            ADD_FAILURE() << "dbus-daemon did not start";
            return;
        }
        m_env.emplace("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        m_service.setProgram(QStringLiteral("/usr/bin/python3"));
        m_service.setArguments(QStringList{QStringLiteral(INHIBIT_SERVICE), logPath()} + services);
        m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_service.start();
        QString ready;
        if (!m_service.waitForStarted(30000) || !waitForLine(m_service, ready) || ready != QLatin1String("ready"))
            ADD_FAILURE() << "the stand-in desktop did not start";
    }
    ~StandInDesktop()
    {
        for (QProcess* p : {&m_service, &m_bus}) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
    }
    StandInDesktop(const StandInDesktop&) = delete;
    StandInDesktop& operator=(const StandInDesktop&) = delete;

    QString address() const { return m_address; }
    qint64 servicePid() const { return m_service.processId(); }
    QString logPath() const { return m_dir.filePath(QStringLiteral("calls.log")); }
    QStringList calls() const
    {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Waits, pumping events, until the log holds `count` calls.
    bool waitForCalls(int count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const
    {
        return testsupport::pumpUntil([&] { return calls().size() >= count; }, timeout);
    }

private:
    static bool waitForLine(QProcess& process, QString& line)
    {
        QElapsedTimer timer;
        timer.start();
        while (!process.canReadLine()) {
            if (timer.elapsed() > 30000 || (!process.waitForReadyRead(100) && process.state() != QProcess::Running))
                return false;
        }
        line = QString::fromUtf8(process.readLine()).trimmed();
        return true;
    }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_service;
    QString m_address;
    std::optional<ScopedEnv> m_env;
};

// An inhibit call and the release that matches it, from the stand-in desktop's log.
struct Held {
    QString ask;     // "Inhibit" or "PortalInhibit"
    QString detail;  // application and reason, or flags and reason
    QString handle;  // the cookie or the request
};

std::optional<Held> parseAsk(const QString& line)
{
    static const QRegularExpression ask(QStringLiteral("^(Inhibit|PortalInhibit) (.*) -> (\\S+)$"));
    const auto m = ask.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    return Held{m.captured(1), m.captured(2), m.captured(3)};
}

QString releaseOf(const Held& held)
{
    return (held.ask == QLatin1String("Inhibit") ? QStringLiteral("UnInhibit ") : QStringLiteral("Close ")) + held.handle;
}

const QString kReason = QStringLiteral("Testing the CPU's stability by drawing fractals");

enum class Session { X11, Wayland };
enum class StopBy { StopButton, CloseBox };

class IdleInhibit : public KestromTest {};

// The request goes to the screen saver in an X11 session and to the portal in a Wayland one, to
// the other where the first is missing; it is held while the generator draws and lifted when the
// run stops, by "Stop!!" or by the close box.
TEST_F(IdleInhibit, HeldWhileTheGeneratorDrawsAndLiftedWhenTheRunStops)
{
    struct Case {
        const char* what;
        Session session;
        QStringList services;
        StopBy stop;
        QString expectedAsk;
    };
    const Case cases[] = {
        {"X11, Stop!!", Session::X11, {"screensaver", "portal"}, StopBy::StopButton, "Inhibit"},
        {"X11, close box", Session::X11, {"screensaver", "portal"}, StopBy::CloseBox, "Inhibit"},
        {"X11 without a screen saver", Session::X11, {"portal"}, StopBy::StopButton, "PortalInhibit"},
        {"Wayland, Stop!!", Session::Wayland, {"screensaver", "portal"}, StopBy::StopButton, "PortalInhibit"},
        {"Wayland without a portal", Session::Wayland, {"screensaver"}, StopBy::CloseBox, "Inhibit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tk::testing::resetForms();
        StandInDesktop desktop(c.services);
        const ScopedEnv wayland("WAYLAND_DISPLAY",
                                c.session == Session::Wayland ? std::optional(QByteArray("wayland-stand-in")) : std::nullopt);
        const ScopedEnv sessionType("XDG_SESSION_TYPE", std::nullopt);
        auto& main = showMain();
        auto& gen = generator();
        QStringList whileDrawing;
        bool stopAsked = false;
        PumpWatcher watcher([&] {
            // Asked without waiting for the answer: held once the desktop has logged it.
            if (stopAsked || !gen.IsLoaded() || gen.lblNum.Caption().toInt() < 1 || desktop.calls().isEmpty())
                return;
            stopAsked = true;
            whileDrawing = desktop.calls();
            later([&] {
                if (c.stop == StopBy::StopButton)
                    gen.cmdStop.click();
                else
                    gen.window()->close();
            });
        });
        main.cmdBegin.click();

        ASSERT_TRUE(stopAsked);
        ASSERT_EQ(whileDrawing.size(), 1) << whileDrawing.join(" / ").toStdString();
        const auto held = parseAsk(whileDrawing[0]);
        ASSERT_TRUE(held) << whileDrawing[0].toStdString();
        EXPECT_EQ(held->ask, c.expectedAsk);
        EXPECT_EQ(held->detail, (held->ask == "Inhibit" ? QStringLiteral("Kestrom 1.0|") : QStringLiteral("8|")) + kReason);
        ASSERT_TRUE(desktop.waitForCalls(2));
        EXPECT_EQ(desktop.calls(), (QStringList{whileDrawing[0], releaseOf(*held)}));
        EXPECT_FALSE(gen.IsLoaded());
    }
}

// A calculation error lifts the request before its message box waits for the user, who may be
// away for hours.
TEST_F(IdleInhibit, LiftedBeforeTheCalculationErrorIsShown)
{
    StandInDesktop desktop({"screensaver"});
    const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    auto& main = showMain();
    auto& gen = generator();
    // The first image changed in its second drawing: found in the second sweep, on small images.
    kestrom::testing::seams(gen).injectedFault = kestrom::testing::InjectedFault{2, 2, kestrom::FractalFunction::Arctangent, {3, 3}};
    QString shownType;
    PumpWatcher watcher([&] {
        if (!gen.IsLoaded() || gen.lblType.Caption() == shownType)
            return;
        shownType = gen.lblType.Caption();
        gen.pctGen.setAutoSize(true);
        QImage blank(21, 15, QImage::Format_RGB32);
        blank.fill(Qt::white);
        gen.pctGen.setPicture(blank);
    });
    QStringList atTheBox;
    int boxes = 0;
    tk::testing::setMessageBoxHook([&](const QString&, int, const QString&) {
        ++boxes;
        atTheBox = desktop.calls();
        return 1;
    });
    main.cmdBegin.click();
    tk::testing::setMessageBoxHook({});

    ASSERT_EQ(boxes, 1);
    ASSERT_EQ(atTheBox.size(), 2) << atTheBox.join(" / ").toStdString();
    const auto held = parseAsk(atTheBox[0]);
    ASSERT_TRUE(held) << atTheBox[0].toStdString();
    EXPECT_EQ(atTheBox[1], releaseOf(*held));
    EXPECT_EQ(desktop.calls(), atTheBox);
    EXPECT_FALSE(gen.IsLoaded());
}

// A screen saver that takes its time holds nothing up: the generator draws while the request is
// still unanswered, and when the answer comes at last the request is held, and lifted when the run
// stops. The service answers only once the first image is drawn: a request that waited for it
// before drawing would still be waiting when its call gave up.
TEST_F(IdleInhibit, AServiceThatHangsDoesNotHoldBegin)
{
    StandInDesktop desktop({"held"});
    const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    auto& main = showMain();
    auto& gen = generator();
    enum class Stage { Drawing, Answered, Stopped } stage = Stage::Drawing;
    QStringList whileDrawing;
    PumpWatcher watcher([&] {
        if (!gen.IsLoaded())
            return;
        if (stage == Stage::Drawing && gen.lblNum.Caption() == "1") {
            whileDrawing = desktop.calls();
            ::kill(static_cast<pid_t>(desktop.servicePid()), SIGUSR1);
            stage = Stage::Answered;
        } else if (stage == Stage::Answered && desktop.calls().size() >= 2) {
            stage = Stage::Stopped;
            later([&] { gen.cmdStop.click(); });
        }
    });
    main.cmdBegin.click();

    ASSERT_EQ(stage, Stage::Stopped);
    EXPECT_EQ(whileDrawing, QStringList{"Unanswered Kestrom 1.0|" + kReason});
    ASSERT_TRUE(desktop.waitForCalls(3, std::chrono::seconds(30)));
    EXPECT_EQ(desktop.calls(), (QStringList{"Unanswered Kestrom 1.0|" + kReason, "Inhibit Kestrom 1.0|" + kReason + " -> 1",
                                            "UnInhibit 1"}));
}

// A screen saver that never answers, one that is not there, or no session bus at all: the run
// goes on, holding nothing.
TEST_F(IdleInhibit, NoAnswerOrNoBusHoldsNothingAndTheRunGoesOn)
{
    struct Case {
        const char* what;
        bool bus;
        QStringList services;
    };
    const Case cases[] = {{"silent screen saver", true, {"silent"}}, {"no service", true, {}}, {"no bus", false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tk::testing::resetForms();
        std::optional<StandInDesktop> desktop;
        std::optional<ScopedEnv> noBus, noRuntimeBus;
        QTemporaryDir runtime;
        if (c.bus) {
            desktop.emplace(c.services);
        } else {
            noBus.emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
            noRuntimeBus.emplace("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        }
        const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
        QElapsedTimer asked;
        asked.start();
        {
            const tk::KeepAwake awake(QStringLiteral("Kestrom 1.0"), kReason);
            EXPECT_FALSE(awake.held());
        }
        // The request is asked on a thread of its own; this is a bound on a hang, not a timing.
        EXPECT_LT(asked.elapsed(), 5000);

        auto& main = showMain();
        auto& gen = generator();
        PumpWatcher watcher([&] {
            if (gen.IsLoaded() && gen.lblNum.Caption() == "1")
                later([&] { gen.cmdStop.click(); });
        });
        main.cmdBegin.click();
        EXPECT_FALSE(gen.IsLoaded());
        EXPECT_EQ(gen.lblNum.Caption(), "1");
        if (desktop) {
            for (const QString& line : desktop->calls())
                EXPECT_TRUE(line.startsWith("Unanswered ")) << line.toStdString();
        }
    }
}

enum class EndBy { ExitButton, CloseMainWindow };

// The real program, ended with the run in progress: End lifts the request before the program goes.
// Enter presses "Begin Fractal Testing!", which has the first focus; Tab twice from there reaches
// "Exit".
TEST(IdleInhibitProgram, EndWithARunInProgressLiftsTheRequest)
{
    for (const EndBy end : {EndBy::ExitButton, EndBy::CloseMainWindow}) {
        SCOPED_TRACE(end == EndBy::ExitButton ? "Exit" : "close box");
        StandInDesktop desktop({"screensaver"});
        testsupport::X11Client x11;
        ASSERT_TRUE(x11.connected());
        QProcess kestrom;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        kestrom.setProcessEnvironment(env);
        kestrom.setProcessChannelMode(QProcess::ForwardedChannels);
        kestrom.start(testsupport::programFolder() + QStringLiteral("/kestrom"), {});
        ASSERT_TRUE(kestrom.waitForStarted(30000));
        std::uint32_t mainWindow = 0;
        ASSERT_TRUE(testsupport::pumpUntil([&] { return (mainWindow = x11.findWindow("Kestrom 1.0")) != 0; }));
        const auto key = [&](const QStringList& keys) {
            QProcess::execute(QStringLiteral("xdotool"),
                              QStringList{"windowactivate", "--sync", QString::number(mainWindow), "key", "--clearmodifiers"} + keys);
        };
        key({"Return"});
        ASSERT_TRUE(desktop.waitForCalls(1)) << "no inhibit after Begin";
        const auto held = parseAsk(desktop.calls().front());
        ASSERT_TRUE(held) << desktop.calls().front().toStdString();
        ASSERT_TRUE(testsupport::pumpUntil([&] { return x11.findWindow("Generating Fractals...") != 0; }));
        if (end == EndBy::ExitButton)
            key({"Tab", "Tab", "Return"});
        else
            x11.requestClose(mainWindow);
        ASSERT_TRUE(kestrom.waitForFinished(30000));
        EXPECT_EQ(kestrom.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kestrom.exitCode(), 0);
        EXPECT_EQ(desktop.calls(), (QStringList{desktop.calls().front(), releaseOf(*held)}));
    }
}

} // namespace
