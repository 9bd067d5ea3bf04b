// The program's entry: every module's start-up work in the fixed order, then the application
// with the main window and the message dialog, the message loop, and the exit work in reverse.
#include "common/FeilUnit.h"
#include "common/Felles.h"
#include "common/Stdfuncs.h"
#include "data/ClientComponents.h"
#include "forms/Application.h"
#include "import/TzKonv.h"
#include "runtime/Modules.h"
#include "runtime/RuntimeModule.h"

int main(int argc, char** argv) {
    // The platform's modules first, the table client last of them; argv reaches only Qt.
    RegisterRuntimeModule();
    RegisterFormsModule(argc, argv);
    RegisterDataModule();
    RegisterFellesModule();
    RegisterFeilUnitModule();
    RegisterStdfuncsModule();
    RegisterTzKonvModule();
    Modules::Startup();

    Application->Initialize();
    Application->SetTitle("Varekonvertering");
    Application->CreateForm(VareKonverterForm);
    Application->CreateForm(MsgForm);
    Application->Run();

    // The forms go before the table client's exit work frees the default session.
    Application->FreeForms();
    Modules::Shutdown();
    return 0;
}
