// The generator window and the drawing run.
#include "frmFractal.h"

#include "ProgramTitle.h"

#include "toolkit/core/Codes.h"
#include "toolkit/app/Program.h"
#include "toolkit/core/Error.h"

namespace kestrom {

void frmFractal::Build()
{
    setCaption(QStringLiteral("Generating Fractals..."));
    setBorderStyle(tk::BorderStyle::FixedToolWindow);
    setMinButton(false);
    setMaxButton(false);
    setShowInTaskbar(false);
    setStartUpPosition(tk::StartUpPosition::CenterScreen);
    setClientSize(6270, 6810);

    pctGen.setScaleMode(tk::ScaleMode::Pixels);
    pctGen.create({0, 0, 6255, 5055});
    pctGen.setTabIndex(0);

    Label1.create({120, 5160, 1815, 255});
    Label1.setCaption(QStringLiteral("This test was started on:"));
    Label1.setTabIndex(1);

    lblWhen.create({2280, 5160, 2775, 255});
    // Stands only until Form_Load puts the start time here, before it calls Show.
    lblWhen.setCaption(QStringLiteral("$$$"));
    lblWhen.setBorderStyle(tk::BorderStyle::FixedSingle);
    lblWhen.setTabIndex(2);
    Label1.setBuddy(lblWhen);

    Label2.create({120, 5520, 2535, 255});
    Label2.setCaption(QStringLiteral("Number of fractals generated:"));
    Label2.setTabIndex(3);

    lblNum.create({2280, 5520, 1215, 255});
    lblNum.setCaption(QStringLiteral("0"));
    lblNum.setBorderStyle(tk::BorderStyle::FixedSingle);
    lblNum.setTabIndex(4);
    Label2.setBuddy(lblNum);

    cmdStop.create({2280, 6360, 1695, 375});
    cmdStop.setCaption(QStringLiteral("Stop!!"));
    cmdStop.setTabIndex(5);
    cmdStop.onClick([this] { cmdStop_Click(); });

    Label3.create({120, 5880, 2055, 255});
    Label3.setCaption(QStringLiteral("Current Type of Fractal:"));
    Label3.setTabIndex(6);

    lblType.create({2280, 5880, 1215, 255});
    lblType.setCaption(QStringLiteral("Arctangent"));
    lblType.setBorderStyle(tk::BorderStyle::FixedSingle);
    lblType.setTabIndex(7);
    Label3.setBuddy(lblType);
}

// The drawing run. Every statement runs in continue-after-error mode: the toolkit calls go through
// tk::Resume, and the per-point arithmetic (drawImagePoints) reports its failures as empty values,
// so that a failing point costs no exception.
void frmFractal::Form_Load()
{
    // Both live for the whole run: run carries the level, function value and image count from
    // image to image, and check keeps the fingerprints that later sweeps are compared with.
    RunValues run;
    RunCheck check;
    m_keepAwake.emplace(programTitle(), QStringLiteral("Testing the CPU's stability by drawing fractals"));
    // Read once, so that the window and a later error message name the same start.
    check.startedOn = tk::Now();
    tk::Resume([this, &check] { lblWhen.setCaption(check.startedOn); });
    tk::Resume([this] { Show(); });
    pumpEvents();

    bool stopped = false;
    while (!stopped) {
        ++check.sweep;
        for (run.k = kFirstLevel; run.k <= kLastLevel; run.k += 1) {
            pumpEvents();
            // Restarting from a fixed value at each level makes every sweep begin the level alike.
            // The later functions of the level start with what the image before left in run, and
            // that value is part of the image's key.
            run.functionValue = kLevelStartValue;
            for (const FractalFunction f : kFractalFunctions) {
                // The break leaves only the function loop; stopped then ends the level loop and
                // the sweep.
                if (drawImage(run, f, check) == ImageEnd::Stopped) {
                    stopped = true;
                    break;
                }
            }
            if (stopped)
                break;
        }
        // Catches a stop that came in the pump after the sweep's last image, where no further
        // column would test the flag.
        if (StopFlag)
            stopped = true;
    }

    letSleep();
    // Unloading an already unloaded window does nothing.
    tk::Resume([this] { Unload(); });
}

// A click handled in here can unload the window and set StopFlag before this returns, so the run's
// state must be ready for that at each call.
void frmFractal::pumpEvents()
{
    tk::Resume([] { tk::DoEvents(); });
    if (m_seams.afterPump)
        m_seams.afterPump();
}

frmFractal::ImageEnd frmFractal::drawImage(RunValues& run, FractalFunction f, RunCheck& check)
{
    tk::Resume([this, f] { lblType.setCaption(functionCaption(f)); });
    pumpEvents();

    std::optional<PointFault> fault;
    const std::optional<testing::InjectedFault>& injected = m_seams.injectedFault;
    if (injected && injected->sweep == check.sweep && injected->level == run.k && injected->function == f)
        fault = injected->point;
    // Built before the points are drawn, because the key needs the function value the image starts
    // with and drawing changes run.
    DrawingCheck drawing(check.fingerprints, run.k, f, run.functionValue, fault);

    // After every complete column: the only test of StopFlag inside an image, then a pump.
    // The loops plot a column at a time through the box (see tk::ColumnPlotter).
    tk::ColumnPlotter surface(pctGen);
    // The flag is tested before the pump, so a click handled in the pump after column 10 ends the
    // image after column 11.
    const auto afterColumn = [this, &surface] {
        surface.endColumn();
        if (StopFlag)
            return false;
        pumpEvents();
        return true;
    };
    // Without checkImages the drawing object is never fed, so its count of differing columns stays
    // 0.
    const bool completed = m_seams.checkImages ? drawImagePoints(surface, f, run, drawing, afterColumn)
                                       : drawImagePoints(surface, f, run, afterColumn);
    // Tested before completed, so that a difference found in an image the user stopped halfway is
    // still reported. The image count has not been raised yet and leaves this image out.
    if (drawing.differingColumns() > 0) {
        reportCalculationError({f, run.k, drawing.differingColumns(), drawing.columnsCompared(),
                                drawing.firstDifferingColumn(), run.imageCount, check.startedOn});
        return ImageEnd::Stopped;
    }
    if (!completed)
        return ImageEnd::Stopped;

    run.imageCount += 1;
    tk::Resume([this, &run] { lblNum.setCaption(tk::CStr(static_cast<long long>(run.imageCount))); });
    pumpEvents();
    return ImageEnd::Completed;
}

// One message box above the window, then the stop that "Stop!!" makes.
void frmFractal::reportCalculationError(const CalculationError& error)
{
    letSleep();
    tk::Resume([this, &error] { tk::MsgBox(calculationErrorMessage(error), tk::MsgBoxStyle::Critical, programTitle(), window()); });
    tk::Resume([this] { Unload(); });
}

// The Stop button, a calculation error and the end of the run all arrive here through Unload. The
// flag only requests the stop; the loops end when they next test it.
void frmFractal::Form_Unload()
{
    StopFlag = true;
}

void frmFractal::cmdStop_Click()
{
    Unload();
}

namespace testing {

FractalSeams& seams(frmFractal& window)
{
    return window.m_seams;
}

} // namespace testing

} // namespace kestrom
