// One running Tickwell per user: a lock file decides who runs, a Unix socket
// beside it carries "show your window" from a second launch to the first.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tickwell {

class SingleInstance {
public:
    // Call before the display is opened. The folder is $XDG_RUNTIME_DIR/<identifier>/ (0700, ours),
    // else <data folder>/<identifier>/instance/. A secondary instance has already asked the
    // primary to show its window (and waited briefly for its answer) when this returns;
    // the caller then exits 0. When no private folder can be had at all, the
    // result is a primary without the guard, so the program still starts.
    static SingleInstance acquire(const std::string& identifier);
    // Same, with the folder given (tests, and the fallback above).
    static SingleInstance acquire_in(const std::filesystem::path& folder);

    SingleInstance(SingleInstance&&) noexcept;
    SingleInstance& operator=(SingleInstance&&) noexcept;
    ~SingleInstance();

    bool is_primary() const;
    // True when this primary holds the lock and serves the socket.
    bool guarded() const;

    // Primary only, once the display is open: serves second launches from the default
    // GMainContext. Requests that arrived earlier wait in the socket's backlog.
    void listen(std::function<void()> on_second_instance);
    // Releases lock and socket (before a restart, and on destruction).
    void release();

    struct State;

private:
    explicit SingleInstance(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tickwell
