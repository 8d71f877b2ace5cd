// The video tester's entry point: the toolkit starts on frmMain.
#include "frmMain.h"

#include "toolkit/app/Program.h"

int main(int argc, char** argv)
{
    return tk::run(argc, argv, {QStringLiteral("Vantorix 3"), true}, [] () -> tk::Form& {
        return tk::form<vantorix3::frmMain>();
    });
}
