// Lock file + Unix socket. The lock decides who runs; the socket carries a
// second launch's "show" to the running process. Descriptors are close-on-exec
// so that child processes (the web view's) never keep the lock alive.
#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "base/data_home.hpp"
#include "base/fd.hpp"
#include "shell/platform.hpp"

namespace tickwell {
namespace {

constexpr char show_request[] = "show\n";
constexpr char show_answer[] = "ok\n";
// A second launch gives up after this long; the whole launch must end within a second.
constexpr auto hand_over_limit = std::chrono::milliseconds(500);

// Creates the folder if needed and accepts it only when it is a real folder
// of ours that nobody else may enter, so nobody can put a socket there for us.
bool private_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool peer_is_us(int fd) {
    ucred cred {};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::getuid();
}

FileDescriptor connect_to(const sockaddr_un& address) {
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return {};
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    if (!peer_is_us(fd.get())) return {};
    return fd;
}

// Sends "show" and waits until the primary answers, closes, or time runs out.
void ask_to_show(const FileDescriptor& fd, std::chrono::steady_clock::time_point deadline) {
    if (::send(fd.get(), show_request, sizeof show_request - 1, MSG_NOSIGNAL) < 0) return;
    char answer[8];
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd p{fd.get(), POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        ssize_t n = ::recv(fd.get(), answer, sizeof answer, 0);
        if (n < 0 && errno == EINTR) continue;
        return;  // the answer, or the primary closing: either way it has the request
    }
}

}  // namespace

struct SingleInstance::State {
    // A connection that has not sent its request yet.
    struct Client {
        State* owner;
        FileDescriptor fd;
        platform::WatchId source = 0;
        platform::TimerId deadline = 0;  // drops the client when it stays silent
    };

    bool primary = true;
    FileDescriptor lock;
    FileDescriptor listener;
    std::filesystem::path socket_path;
    platform::WatchId source = 0;
    std::vector<std::unique_ptr<Client>> clients;
    std::function<void()> on_second_instance;

    ~State() { release(); }

    void release() {
        while (!clients.empty()) drop(clients.front().get());
        platform::cancel_watch(source);
        source = 0;
        if (listener) {
            ::unlink(socket_path.c_str());
            listener.reset();
        }
        lock.reset();  // closing the descriptor drops the flock
    }

    // The lock holder replaces whatever socket a crashed holder left behind.
    bool serve(const sockaddr_un& address) {
        ::unlink(socket_path.c_str());
        FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd) return false;
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
        if (::listen(fd.get(), 16) != 0) return false;
        listener = std::move(fd);
        return true;
    }

    bool on_connection() {
        State* self = this;
        const int fd = listener.get();
        while (true) {
            FileDescriptor accepted(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!accepted) break;
            if (!peer_is_us(accepted.get())) continue;
            // Silent connections must not pile up or crowd out a real second
            // launch, which speaks at once: the oldest makes room, and none is
            // kept past a second of silence.
            if (self->clients.size() >= max_clients) self->drop(self->clients.front().get());
            auto client = std::make_unique<Client>(Client{self, std::move(accepted)});
            Client* c = client.get();
            client->source = platform::watch_readable(c->fd.get(), [c] { return on_request(c); });
            client->deadline = platform::run_after(silence_limit_ms, [c] { c->owner->drop(c); });
            self->clients.push_back(std::move(client));
        }
        return true;
    }

    // Removes the client's sources and closes its connection.
    void drop(Client* client) {
        platform::cancel_watch(client->source);
        platform::cancel_timer(client->deadline);
        std::erase_if(clients, [client](const auto& c) { return c.get() == client; });
    }

    // Each connection sends one short request; reading once is enough for it.
    static bool on_request(Client* client) {
        State* self = client->owner;
        const int fd = client->fd.get();
        char buffer[16];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        bool show = n >= static_cast<ssize_t>(sizeof show_request - 1) &&
                    std::memcmp(buffer, show_request, sizeof show_request - 1) == 0;
        if (show) ::send(fd, show_answer, sizeof show_answer - 1, MSG_NOSIGNAL);
        self->drop(client);
        if (show && self->on_second_instance) self->on_second_instance();
        return false;
    }

    static constexpr std::size_t max_clients = 16;
    static constexpr unsigned silence_limit_ms = 1000;
};

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

SingleInstance SingleInstance::acquire(const std::string& identifier) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        std::filesystem::path folder = std::filesystem::path(runtime) / identifier;
        if (private_folder(folder)) return acquire_in(folder);
    }
    std::filesystem::path data = data_home();
    if (data.empty()) return SingleInstance(std::make_unique<State>());
    return acquire_in(data / identifier / "instance");
}

SingleInstance SingleInstance::acquire_in(const std::filesystem::path& folder) {
    auto state = std::make_unique<State>();
    sockaddr_un address;
    state->socket_path = folder / "instance.sock";
    if (!private_folder(folder) || !socket_address(state->socket_path, address))
        return SingleInstance(std::move(state));  // unguarded, but the program starts

    FileDescriptor lock(::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return SingleInstance(std::move(state));

    // Several launches may race: whoever takes the lock serves, the others
    // hand over to it. A holder that dies before serving frees the lock again.
    auto deadline = std::chrono::steady_clock::now() + hand_over_limit;
    while (true) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            state->lock = std::move(lock);
            if (!state->serve(address)) state->listener.reset();
            return SingleInstance(std::move(state));
        }
        if (FileDescriptor primary = connect_to(address)) {
            state->primary = false;
            ask_to_show(primary, deadline);
            return SingleInstance(std::move(state));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The holder is alive but not answering: still never run twice.
            state->primary = false;
            return SingleInstance(std::move(state));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool SingleInstance::is_primary() const { return state_ && state_->primary; }

bool SingleInstance::guarded() const { return state_ && state_->primary && state_->lock && state_->listener; }

void SingleInstance::listen(std::function<void()> on_second_instance) {
    if (!state_ || !state_->primary || !state_->listener || state_->source != 0) return;
    state_->on_second_instance = std::move(on_second_instance);
    State* state = state_.get();
    state_->source = platform::watch_readable(state_->listener.get(), [state] { return state->on_connection(); });
}

void SingleInstance::release() {
    if (state_) state_->release();
}

}  // namespace tickwell
