// Shared test scaffolding: a temporary base folder per test, a handle rooted
// in it with a settable clock and environment, and a small workspace.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/app_handle.hpp"
#include "storage/records.hpp"

namespace tickwell::testing {

namespace fs = std::filesystem;

// Reads in binary so tests compare the exact bytes written; if the file can't be opened, nothing
// is read and the result is an empty string.
inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates any missing parent folders first, so tests can plant files in folders that don't exist
// yet.
inline void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> file_names(const fs::path& folder) {
    std::vector<std::string> names;
    // Sorted afterwards because directory_iterator yields entries in no fixed order.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline Task make_task(std::string id, std::string project_id, std::string title, std::string priority = "medium") {
    // Fixed stamps keep serialized output identical from run to run; every task starts open with
    // no completed_at.
    return Task{.id = std::move(id), .project_id = std::move(project_id), .title = std::move(title),
                .note = "", .due_date = "", .priority = std::move(priority), .completed = false,
                .created_at = "2026-01-02T03:04:05.000Z", .completed_at = std::nullopt};
}

inline Project make_project(std::string id, std::string name) {
    return Project{.id = std::move(id), .name = std::move(name), .description = "", .notes = "",
                   .color = "#3b82f6", .created_at = "2026-01-01T00:00:00.000Z"};
}

inline Note make_note(std::string id, std::string project_id, std::string body) {
    return Note{.id = std::move(id), .project_id = std::move(project_id), .title = "", .body = std::move(body),
                .created_at = "2026-01-03T00:00:00.000Z", .updated_at = "2026-01-03T00:00:00.000Z"};
}

// Two projects, three tasks (one done), one note.
inline AppData small_workspace() {
    AppData data;
    data.projects = {make_project("project-1", "Home"), make_project("project-2", "Work")};
    data.tasks = {make_task("task-1", "project-1", "Water the plants", "low"),
                  make_task("task-2", "project-2", "Send the report", "high"),
                  make_task("task-3", "project-1", "Fix the shelf")};
    // tasks[1] is task-2, so it becomes the one completed task, with a matching completed_at
    // stamp.
    data.tasks[1].completed = true;
    data.tasks[1].completed_at = "2026-01-05T10:00:00.000Z";
    data.notes = {make_note("note-1", "project-1", "# Shopping\n- milk")};
    return data;
}

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing XXXXXX in place, so the pattern must be a writable
        // array, and it then holds the created folder's path.
        char pattern[] = "/tmp/tickwell-storage-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        app_ = app_handle_for_base(base_);
        // The lambda keeps its own copy of the shared_ptr, so the handle and any copy of it see
        // whatever set_clock or advance_clock store later.
        app_.now_secs = [clock = clock_] { return *clock; };
        // Lookups see only env_, never the process environment; a name not in the map yields
        // nullopt.
        app_.env = [env = env_](const std::string& name) -> std::optional<std::string> {
            auto it = env->find(name);
            if (it == env->end()) return std::nullopt;
            return it->second;
        };
    }
    void TearDown() override {
        // The error_code overload keeps teardown from throwing if removal partly fails.
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    void set_clock(std::int64_t secs) { *clock_ = secs; }
    void advance_clock(std::int64_t secs) { *clock_ += secs; }
    void set_env(const std::string& name, const std::string& value) { (*env_)[name] = value; }

    fs::path database_path() const { return app_.data_dir / "tickwell.sqlite3"; }
    fs::path backups_path() const { return app_.data_dir / "backups"; }

    fs::path base_;
    AppHandle app_;
    // Every test's clock starts at 1'700'000'000 seconds unless a test changes it.
    std::shared_ptr<std::int64_t> clock_ = std::make_shared<std::int64_t>(1'700'000'000);
    std::shared_ptr<std::map<std::string, std::string>> env_ =
        std::make_shared<std::map<std::string, std::string>>();
};

}  // namespace tickwell::testing
