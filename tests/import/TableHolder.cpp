// A second client of "Varer" in a process of its own: opens the table (shared, or exclusive when
// asked), says "open" or the error on standard output, and keeps it open until standard input
// closes.
#include "data/ClientComponents.h"
#include "data/Table.h"
#include "runtime/Modules.h"
#include "runtime/RuntimeModule.h"

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    RegisterRuntimeModule();
    RegisterDataModule();
    Modules::Startup();
    {
        TffTable table;
        table.SetName("Holder");
        table.SetDatabaseName(argv[1]);
        table.SetTableName("Varer");
        table.SetExclusive(argc > 2 && std::string(argv[2]) == "exclusive");
        std::string status = "open";
        try {
            table.Open();
        } catch (const std::exception& failure) {
            status = failure.what();
        }
        std::printf("%s\n", status.c_str());
        std::fflush(stdout);
        char c;
        while (read(0, &c, 1) > 0) {
        }
    }
    Modules::Shutdown();
    return 0;
}
