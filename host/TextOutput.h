// The IDE's text output as scc-host shows it: each line the provider sends
// goes to the error stream, named by its kind,
//
//   error: C:\work\main.c: 'main.c' is locked by ann.
//   warning: C:\work\a.c: not overwritten, as nobody could be asked
//   status: Getting 2 of 5: b.c
//
// and while the provider offers a Cancel button, Ctrl-C presses it: the
// provider's next poll hears of it. A second Ctrl-C, or one while no Cancel
// button is offered, ends the host as usual.
#pragma once

#include "provider/entry/msscci.h"

#include <cstdio>

namespace textOutput {

// Where the lines go; takes Ctrl-C from then on.
void install(std::FILE* err);
// The callback given to SccOpenProject.
long SCCAPI receive(LPCSTR text, DWORD type);

}  // namespace textOutput
