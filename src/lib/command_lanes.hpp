// The program's commands as the shell hands them over. The hotkey commands run
// on the window's thread, where the hotkeys live, except the write of the
// hotkey's setting; the storage commands, and that write, run on one worker
// thread, one at a time in the order they arrive, so a long save never stalls
// the window. Every answer is given on the window's thread.
#pragma once

#include <cstdint>

#include "shell/application.hpp"

namespace tickwell {

// The shell's invoke handler: false when the name is not one of the program's commands.
bool dispatch_command(Application& app, const Invocation& call, PendingReply& reply);

// The shell's lane of a call: 1 for the storage commands, 2 for the hotkey
// commands (independent of storage), 0 for anything else.
unsigned call_lane(std::string_view name);

// Starts reading what the pages' first load_data will ask for, on the storage
// worker, so the reading overlaps the window's and the pages' start.
void start_reading_load_ahead();

// Returns once every storage command received so far has finished: the program
// ends only after a save in progress (and those queued behind it) is stored.
void wait_for_storage_commands();

// Whether storage work moved since `seen` (a command received or finished) or
// runs now; `seen` is brought up to date.
bool storage_work_moving(std::uint64_t& seen);

}  // namespace tickwell
