// The program's commands as the shell hands them over. The hotkey commands run
// on the window's thread, where the hotkeys live; the storage commands run on
// one worker thread, one at a time in the order they arrive, so a long save
// never stalls the window. Every answer is given on the window's thread.
#pragma once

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

}  // namespace tickwell
