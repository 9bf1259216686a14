// Replacing the running executable: the new bytes are staged in a file beside
// it, flushed, and renamed over it, so the executable is always either the old
// file or the whole new one.
#pragma once

#include "base/atomic_file.hpp"
#include "base/result.hpp"

#include <filesystem>

namespace tickwell {

class StagedExecutable {
public:
    // Copies `source` into a new private file in the folder of `target`.
    // Fails with a clear sentence when that folder is not writable.
    static Result<StagedExecutable> stage(const std::filesystem::path& target, const std::filesystem::path& source);

    StagedExecutable(StagedExecutable&&) noexcept = default;
    StagedExecutable& operator=(StagedExecutable&&) = delete;
    StagedExecutable(const StagedExecutable&) = delete;
    ~StagedExecutable() = default;  // removes the staged file unless it was committed

    const std::filesystem::path& path() const { return file_.temporary_path(); }

    // Gives the staged file the old executable's permissions and renames it over the target.
    Result<void> commit();

private:
    explicit StagedExecutable(AtomicFile file) : file_(std::move(file)) {}

    AtomicFile file_;
};

}  // namespace tickwell
