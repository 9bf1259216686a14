// Reading the workspace records from JSON: from text (export, backup and
// snapshot files) and from values the shell has already parsed (command
// arguments). Every record may come as an object or as a positional array.
// A failure's kind tells why (ErrorKind::json_*).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "storage/records.hpp"
#include "base/result.hpp"

namespace tickwell {

// Field positions, in declaration order (the array form's positions).
enum class AppDataField { projects, tasks, notes };
enum class ProjectField { id, name, description, notes, color, created_at };
enum class TaskField { id, project_id, title, note, due_date, priority, completed, created_at, completed_at };
enum class NoteField { id, project_id, title, body, created_at, updated_at };

// Exact, byte-for-byte matches of an (unescaped) key; empty when it names no field.
std::optional<AppDataField> match_app_data_field(std::string_view key);
std::optional<ProjectField> match_project_field(std::string_view key);
std::optional<TaskField> match_task_field(std::string_view key);
std::optional<NoteField> match_note_field(std::string_view key);

// From JSON text: one value, optionally surrounded by JSON whitespace. Members
// are taken in document order and a key repeated in one object is refused.
Result<AppData> read_app_data_json(std::string_view text);
Result<Project> read_project_json(std::string_view text);
Result<Task> read_task_json(std::string_view text);
Result<Note> read_note_json(std::string_view text);
Result<std::vector<Project>> read_project_list_json(std::string_view text);
Result<std::vector<Task>> read_task_list_json(std::string_view text);
Result<std::vector<Note>> read_note_list_json(std::string_view text);

// From a parsed object: members are taken in byte-wise ascending key order;
// if the parsed object still holds a key twice, the later value counts.
Result<AppData> read_app_data_value(simdjson::dom::object object);
Result<Project> read_project_value(simdjson::dom::object object);
Result<Task> read_task_value(simdjson::dom::object object);
Result<Note> read_note_value(simdjson::dom::object object);

// From a parsed array (the array form); surplus elements are an invalid length.
Result<AppData> read_app_data_array_value(simdjson::dom::array array);
Result<Project> read_project_array_value(simdjson::dom::array array);
Result<Task> read_task_array_value(simdjson::dom::array array);
Result<Note> read_note_array_value(simdjson::dom::array array);

// A parsed list whose elements are records in either form.
Result<std::vector<Project>> read_project_list_value(simdjson::dom::array array);
Result<std::vector<Task>> read_task_list_value(simdjson::dom::array array);
Result<std::vector<Note>> read_note_list_value(simdjson::dom::array array);

// "invalid type: <what value is>, expected <expectation>", e.g. for a command
// argument that is neither object nor array, with expectation "struct AppData".
std::string invalid_type_message(simdjson::dom::element value, std::string_view expectation);

}  // namespace tickwell
