#pragma once

// The run-time library's own module: its start-up work reads the locale's formats. It comes
// first among the platform's modules.
void RegisterRuntimeModule();
