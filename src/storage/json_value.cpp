#include "storage/json_value.hpp"

#include <algorithm>

#include "base/json_writer.hpp"

namespace tickwell {

JsonValue JsonValue::array(Array elements) { return JsonValue(ArrayTag{}, std::move(elements)); }

JsonValue JsonValue::object() { return JsonValue(ObjectTag{}); }

namespace {

// std::string_view compares bytes as unsigned char, which is the byte-wise order.
auto member_before(const JsonValue::Member& member, std::string_view key) { return std::string_view(member.first) < key; }

}  // namespace

void JsonValue::insert(std::string key, JsonValue value) {
    Object& members = std::get<Object>(data_);
    auto at = std::lower_bound(members.begin(), members.end(), std::string_view(key), member_before);
    if (at != members.end() && at->first == key) {
        at->second = std::move(value);
    } else {
        members.emplace(at, std::move(key), std::move(value));
    }
}

const JsonValue* JsonValue::find(std::string_view key) const {
    const Object& members = std::get<Object>(data_);
    auto at = std::lower_bound(members.begin(), members.end(), key, member_before);
    return at != members.end() && at->first == key ? &at->second : nullptr;
}

namespace {

void write_value(JsonWriter& w, const JsonValue& value) {
    if (value.is_null()) {
        w.null();
    } else if (value.is_bool()) {
        w.boolean(value.as_bool());
    } else if (value.is_integer()) {
        w.integer(value.as_integer());
    } else if (value.is_string()) {
        w.string(value.as_string());
    } else if (value.is_array()) {
        w.begin_array();
        for (const JsonValue& element : value.as_array()) write_value(w, element);
        w.end_array();
    } else {
        w.begin_object();
        for (const auto& [key, member] : value.as_object()) {
            w.key(key);
            write_value(w, member);
        }
        w.end_object();
    }
}

std::string write(const JsonValue& value, JsonWriter::Style style) {
    JsonWriter w(style);
    write_value(w, value);
    return std::move(w).take();
}

}  // namespace

std::string to_pretty_json(const JsonValue& value) { return write(value, JsonWriter::Style::pretty); }

std::string to_compact_json(const JsonValue& value) { return write(value, JsonWriter::Style::compact); }

JsonValue project_to_json_value(const Project& project) {
    JsonValue object = JsonValue::object();
    object.reserve(6);
    object.insert("id", project.id);
    object.insert("name", project.name);
    object.insert("description", project.description);
    object.insert("notes", project.notes);
    object.insert("color", project.color);
    object.insert("createdAt", project.created_at);
    return object;
}

void insert_completed_field(JsonValue& object, const Task& task) { object.insert("completed", task.completed); }

void insert_completed_at_field(JsonValue& object, const Task& task) {
    object.insert("completedAt", task.completed_at ? JsonValue(*task.completed_at) : JsonValue());
}

JsonValue task_to_json_value(const Task& task) {
    JsonValue object = JsonValue::object();
    object.reserve(9);
    object.insert("id", task.id);
    object.insert("projectId", task.project_id);
    object.insert("title", task.title);
    object.insert("note", task.note);
    object.insert("dueDate", task.due_date);
    object.insert("priority", task.priority);
    insert_completed_field(object, task);
    object.insert("createdAt", task.created_at);
    insert_completed_at_field(object, task);
    return object;
}

JsonValue note_to_json_value(const Note& note) {
    JsonValue object = JsonValue::object();
    object.reserve(6);
    object.insert("id", note.id);
    object.insert("projectId", note.project_id);
    object.insert("title", note.title);
    object.insert("body", note.body);
    object.insert("createdAt", note.created_at);
    object.insert("updatedAt", note.updated_at);
    return object;
}

namespace {

template <class Record>
JsonValue list_to_json_array(const std::vector<Record>& list, JsonValue (*to_value)(const Record&)) {
    JsonValue::Array elements;
    elements.reserve(list.size());
    for (const Record& record : list) elements.push_back(to_value(record));
    return JsonValue::array(std::move(elements));
}

}  // namespace

JsonValue projects_to_json_array(const std::vector<Project>& projects) {
    return list_to_json_array(projects, project_to_json_value);
}

JsonValue tasks_to_json_array(const std::vector<Task>& tasks) { return list_to_json_array(tasks, task_to_json_value); }

JsonValue notes_to_json_array(const std::vector<Note>& notes) { return list_to_json_array(notes, note_to_json_value); }

JsonValue app_data_to_json_value(const AppData& data) {
    JsonValue object = JsonValue::object();
    object.insert("projects", projects_to_json_array(data.projects));
    object.insert("tasks", tasks_to_json_array(data.tasks));
    object.insert("notes", notes_to_json_array(data.notes));
    return object;
}

}  // namespace tickwell
