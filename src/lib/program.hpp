// Process start: the entry, and `run`, which assembles the shell from its plugins
// and the program's handlers, has the configuration built and runs the event loop.
#pragma once

#include "shell/context.hpp"
#include "base/result.hpp"

namespace tickwell {

// The process entry: runs `program_main`; a fatal start-up failure gives 101.
// Three named steps: `c_main` for main.cpp (kept out of the library the tests
// link), `program_main` for a runtime start routine (a plain call here), `run`.
int c_main(int argc, char** argv);
void program_main();
// Never returns in a normal run: the event loop ends the process itself.
[[noreturn]] void run();
// The configuration thread's body.
Result<AppContext> context_thread_body(AssetTable assets);

}  // namespace tickwell
