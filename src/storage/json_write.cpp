#include "storage/json_write.hpp"

#include "base/json_writer.hpp"

namespace tickwell {

namespace {

void text_field(JsonWriter& w, std::string_view key, std::string_view value) {
    w.key(key);
    w.string(value);
}

void write_project(JsonWriter& w, const Project& p) {
    w.begin_object();
    text_field(w, "id", p.id);
    text_field(w, "name", p.name);
    text_field(w, "description", p.description);
    text_field(w, "notes", p.notes);
    text_field(w, "color", p.color);
    text_field(w, "createdAt", p.created_at);
    w.end_object();
}

void write_task(JsonWriter& w, const Task& t) {
    w.begin_object();
    text_field(w, "id", t.id);
    text_field(w, "projectId", t.project_id);
    text_field(w, "title", t.title);
    text_field(w, "note", t.note);
    text_field(w, "dueDate", t.due_date);
    text_field(w, "priority", t.priority);
    w.key("completed");
    w.boolean(t.completed);
    text_field(w, "createdAt", t.created_at);
    w.key("completedAt");
    if (t.completed_at) {
        w.string(*t.completed_at);
    } else {
        w.null();
    }
    w.end_object();
}

void write_note(JsonWriter& w, const Note& n) {
    w.begin_object();
    text_field(w, "id", n.id);
    text_field(w, "projectId", n.project_id);
    text_field(w, "title", n.title);
    text_field(w, "body", n.body);
    text_field(w, "createdAt", n.created_at);
    text_field(w, "updatedAt", n.updated_at);
    w.end_object();
}

template <class Record, class Write>
void write_list(JsonWriter& w, std::string_view name, const std::vector<Record>& list, Write write) {
    w.key(name);
    w.begin_array();
    for (const Record& record : list) write(w, record);
    w.end_array();
}

// Text bytes plus a margin per record for keys, quotes and indentation, so
// the output string grows at most once or twice.
std::size_t estimated_size(const AppData& d, bool pretty) {
    std::size_t bytes = 64;
    const std::size_t per_field = pretty ? 24 : 16;
    for (const Project& p : d.projects)
        bytes += p.id.size() + p.name.size() + p.description.size() + p.notes.size() + p.color.size() +
                 p.created_at.size() + 6 * per_field;
    for (const Task& t : d.tasks)
        bytes += t.id.size() + t.project_id.size() + t.title.size() + t.note.size() + t.due_date.size() +
                 t.priority.size() + t.created_at.size() + (t.completed_at ? t.completed_at->size() : 4) +
                 9 * per_field;
    for (const Note& n : d.notes)
        bytes += n.id.size() + n.project_id.size() + n.title.size() + n.body.size() + n.created_at.size() +
                 n.updated_at.size() + 6 * per_field;
    return bytes + bytes / 32;  // room for escapes
}

std::string write_app_data(const AppData& data, JsonWriter::Style style) {
    JsonWriter w(style, estimated_size(data, style == JsonWriter::Style::pretty));
    w.begin_object();
    write_list(w, "projects", data.projects, write_project);
    write_list(w, "tasks", data.tasks, write_task);
    write_list(w, "notes", data.notes, write_note);
    w.end_object();
    return std::move(w).take();
}

}  // namespace

std::string app_data_to_pretty_json(const AppData& data) {
    return write_app_data(data, JsonWriter::Style::pretty);
}

std::string serialize_app_data(const AppData& data) {
    return write_app_data(data, JsonWriter::Style::compact);
}

}  // namespace tickwell
