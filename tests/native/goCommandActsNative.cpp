// goCommand's acting half for the native build. The real one (CommandExecution.cpp) reads and sets the
// editor process's environment with Win32; natively nothing is run, but goCommand's virtual table
// still names prepareEnvironment, so it is defined here and reaching it is a fault.

#include "gocmd/CommandModel.h"

#include <cstdio>
#include <cstdlib>

bool goCommand::prepareEnvironment() {
    std::fputs("goCommand::prepareEnvironment: the native build has no process environment\n", stderr);
    std::abort();
}
