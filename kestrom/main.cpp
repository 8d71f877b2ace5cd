// The stability tester's entry point: the toolkit starts on frmMain.
#include "frmMain.h"

#include "toolkit/Runtime.h"

int main(int argc, char** argv)
{
    return tk::run(argc, argv, {QStringLiteral("Kestrom 1.0"), false}, []() -> tk::Form& {
        return tk::form<kestrom::frmMain>();
    });
}
