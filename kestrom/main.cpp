// The stability tester's entry point: the toolkit starts on frmMain.
#include "ProgramTitle.h"
#include "frmMain.h"

#include "toolkit/app/Program.h"

int main(int argc, char** argv)
{
    return tk::run(argc, argv, {kestrom::programTitle(), false}, []() -> tk::Form& {
        return tk::form<kestrom::frmMain>();
    });
}
