// The generator window: the whole drawing run lives in its Form_Load.
//
// The run holds the user-interface thread inside Form_Load and lets other events be handled only
// in its pump-events calls (tk::DoEvents): once after showing the window, at the start of each
// level, after each caption change of lblType, after every column and after each completed
// image. Every other handler of the program runs nested in those calls, Stop, Unload and a new
// Show of this very window included.
//
// Every drawing is checked against the run's earlier drawing of the same image (ImageCheck.h).
// When an image comes out different, the run shows one message box, owned by this window, and
// then stops as if "Stop!!" had been pressed.
//
// While a run draws, the desktop is asked to keep the machine awake; the request is lifted when
// the run stops, and before the message box of a calculation error.
#pragma once

#include "FractalMath.h"
#include "ImageCheck.h"

#include "toolkit/app/Program.h"
#include "toolkit/forms/Controls.h"
#include "toolkit/forms/Form.h"
#include "toolkit/forms/PictureBox.h"

namespace kestrom {

class frmFractal;

namespace testing {
// Changes one point of one image in one sweep (1 is the first pass over the levels), as a CPU that
// miscalculates would.
struct InjectedFault {
    int sweep = 1;
    double level = kFirstLevel;
    FractalFunction function = FractalFunction::Arctangent;
    PointFault point;
};
// What tests and benchmarks may change in the generator window, reached through seams() only.
struct FractalSeams {
    std::optional<InjectedFault> injectedFault;
    // False draws without the calculation check, to measure what it costs.
    bool checkImages = true;
    // Called after every pump of the run, to start the loops that follow in a state of the
    // benchmark's choosing.
    void (*afterPump)() = nullptr;
};
FractalSeams& seams(frmFractal& window);
} // namespace testing

class frmFractal : public tk::Form {
public:
    // Set by Form_Unload, cleared by the main window before every start; it belongs to the object
    // and survives the window's unloading.
    bool StopFlag = false;

    tk::PictureBox pctGen{*this, "pctGen"};
    tk::Label Label1{*this, "Label1"};
    tk::Label lblWhen{*this, "lblWhen"};
    tk::Label Label2{*this, "Label2"};
    tk::Label lblNum{*this, "lblNum"};
    tk::CommandButton cmdStop{*this, "cmdStop"};
    tk::Label Label3{*this, "Label3"};
    tk::Label lblType{*this, "lblType"};

protected:
    void Build() override;
    void Form_Load() override;
    void Form_Unload() override;

private:
    enum class ImageEnd { Completed, Stopped };

    // What the run's check keeps from image to image.
    struct RunCheck {
        ImageFingerprints fingerprints;
        int sweep = 0;
        QString startedOn;
    };

    // Draws one image of the level in `run.k`; Stopped when StopFlag was found set after a column
    // or when the image differed from its earlier drawing.
    ImageEnd drawImage(RunValues& run, FractalFunction f, RunCheck& check);
    // Lifts the run's request to keep the machine awake.
    void letSleep() { m_keepAwake.reset(); }
    // Pumps events as one statement of the run: whatever fails in there is dropped.
    void pumpEvents();
    void reportCalculationError(const CalculationError& error);
    void cmdStop_Click();

    // Held while a run draws: the machine is not to sleep in the middle of a long test.
    std::optional<tk::KeepAwake> m_keepAwake;

    friend testing::FractalSeams& testing::seams(frmFractal& window);
    testing::FractalSeams m_seams;
};

} // namespace kestrom
