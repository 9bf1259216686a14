// A page call awaiting its answer.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace tickwell {

class PendingReply {
public:
    // Receives (true, JSON text) or (false, error text), exactly once.
    using Sink = std::function<void(bool ok, std::string text)>;

    PendingReply() = default;
    explicit PendingReply(Sink sink) : sink_(std::move(sink)) {}
    PendingReply(PendingReply&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
    PendingReply& operator=(PendingReply&& other) noexcept {
        if (this != &other) {
            drop();
            sink_ = std::exchange(other.sink_, nullptr);
        }
        return *this;
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    // A call nobody answered is rejected, so the page never waits forever.
    ~PendingReply() { drop(); }

    void resolve(std::string json) { finish(true, std::move(json)); }
    void reject(std::string message) { finish(false, std::move(message)); }
    bool open() const { return static_cast<bool>(sink_); }

private:
    void finish(bool ok, std::string text) {
        if (auto sink = std::exchange(sink_, nullptr)) sink(ok, std::move(text));
    }
    void drop() { finish(false, "The call was dropped without an answer"); }

    Sink sink_;
};

}  // namespace tickwell
