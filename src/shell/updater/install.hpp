// Replacing the running executable: the new bytes are staged in a file beside
// it, flushed, and renamed over it, so the executable is always either the old
// file or the whole new one.
#pragma once

#include "base/result.hpp"

#include <filesystem>

namespace tickwell {

class StagedExecutable {
public:
    // Copies `source` into a new private file in the folder of `target`.
    // Fails with a clear sentence when that folder is not writable.
    static Result<StagedExecutable> stage(const std::filesystem::path& target, const std::filesystem::path& source);

    StagedExecutable(StagedExecutable&& other) noexcept;
    StagedExecutable& operator=(StagedExecutable&&) = delete;
    StagedExecutable(const StagedExecutable&) = delete;
    ~StagedExecutable();  // removes the staged file unless it was committed

    const std::filesystem::path& path() const { return staged_; }

    // Gives the staged file the old executable's permissions and renames it over the target.
    Result<void> commit();

private:
    StagedExecutable(std::filesystem::path target, std::filesystem::path staged)
        : target_(std::move(target)), staged_(std::move(staged)) {}

    std::filesystem::path target_;
    std::filesystem::path staged_;
};

}  // namespace tickwell
