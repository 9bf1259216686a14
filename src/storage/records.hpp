// The workspace records. Plain values; a task or note names its project by id.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tickwell {

struct Project {
    std::string id;
    std::string name;
    std::string description;
    std::string notes;  // free text kept from older data; empty for projects the pages make
    std::string color;
    std::string created_at;

    bool operator==(const Project&) const = default;
};

struct Task {
    std::string id;
    std::string project_id;
    std::string title;
    std::string note;
    std::string due_date;  // empty when there is none
    std::string priority;
    bool completed = false;
    std::string created_at;
    std::optional<std::string> completed_at;

    bool operator==(const Task&) const = default;
};

struct Note {
    std::string id;
    std::string project_id;
    std::string title;
    std::string body;  // Markdown
    std::string created_at;
    std::string updated_at;

    bool operator==(const Note&) const = default;
};

// The whole workspace. List order is meaningful and is stored as `position`.
struct AppData {
    std::vector<Project> projects;
    std::vector<Task> tasks;
    std::vector<Note> notes;

    bool operator==(const AppData&) const = default;
};

}  // namespace tickwell
