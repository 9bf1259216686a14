// Each record's fields in one table: the member, its JSON key, its column and
// the column's declaration. The schema, the binds, the row reading and the JSON
// reader and writers all walk these tables, so a new field is one new row (with
// kAdded, databases made before it get the column when they are opened).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "storage/records.hpp"

namespace tickwell {

enum class FieldKind { text, flag, optional_text };

// Row options, combined with |.
enum FieldOption : unsigned {
    // The column starts a new line in the stored CREATE text.
    kNewLine = 1,
    // Older data may lack it: an absent key, or a missing element of the array
    // form, reads as empty.
    kDefaulted = 2,
    // Added to an existing table when the database is opened.
    kAdded = 4,
};

template <class Record>
struct Field {
    std::string_view key;          // in JSON
    std::string_view column;       // in the table
    std::string_view declaration;  // the column's type and constraints
    FieldKind kind;
    std::string Record::*text = nullptr;
    bool Record::*flag = nullptr;
    std::optional<std::string> Record::*optional_text = nullptr;
    unsigned options = 0;

    constexpr bool has(FieldOption option) const { return (options & option) != 0; }
    // Whether a JSON object must hold the key: an optional text reads an
    // absent key as none.
    constexpr bool required() const { return kind != FieldKind::optional_text && !has(kDefaulted); }
};

template <class Record>
constexpr Field<Record> field(std::string_view key, std::string_view column, std::string_view declaration,
                              std::string Record::*member, unsigned options = 0) {
    return {key, column, declaration, FieldKind::text, member, nullptr, nullptr, options};
}

template <class Record>
constexpr Field<Record> field(std::string_view key, std::string_view column, std::string_view declaration,
                              bool Record::*member, unsigned options = 0) {
    return {key, column, declaration, FieldKind::flag, nullptr, member, nullptr, options};
}

template <class Record>
constexpr Field<Record> field(std::string_view key, std::string_view column, std::string_view declaration,
                              std::optional<std::string> Record::*member, unsigned options = 0) {
    return {key, column, declaration, FieldKind::optional_text, nullptr, nullptr, member, options};
}

// `table` is also the key of the record list (`list`) in the workspace's JSON;
// `name` is how the JSON reader's sentences call the record. Every table also has a
// `position` column, last, holding the record's place in its list.
template <class Record>
struct RecordFields;

template <>
struct RecordFields<Project> {
    using Record = Project;
    static constexpr auto list = &AppData::projects;
    static constexpr std::string_view table = "projects";
    static constexpr std::string_view name = "Project";
    static constexpr std::array fields{
        field("id", "id", "TEXT PRIMARY KEY", &Project::id),
        field("name", "name", "TEXT NOT NULL", &Project::name),
        field("description", "description", "TEXT NOT NULL DEFAULT ''", &Project::description),
        field("notes", "notes", "TEXT NOT NULL DEFAULT ''", &Project::notes, kNewLine | kDefaulted | kAdded),
        field("color", "color", "TEXT NOT NULL", &Project::color, kNewLine),
        field("createdAt", "created_at", "TEXT NOT NULL", &Project::created_at),
    };
};

template <>
struct RecordFields<Task> {
    using Record = Task;
    static constexpr auto list = &AppData::tasks;
    static constexpr std::string_view table = "tasks";
    static constexpr std::string_view name = "Task";
    static constexpr std::array fields{
        field("id", "id", "TEXT PRIMARY KEY", &Task::id),
        field("projectId", "project_id", "TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE", &Task::project_id,
              kNewLine),
        field("title", "title", "TEXT NOT NULL", &Task::title, kNewLine),
        field("note", "note", "TEXT NOT NULL DEFAULT ''", &Task::note),
        field("dueDate", "due_date", "TEXT NOT NULL DEFAULT ''", &Task::due_date),
        field("priority", "priority", "TEXT NOT NULL CHECK (priority IN ('low', 'medium', 'high'))", &Task::priority,
              kNewLine),
        field("completed", "completed", "INTEGER NOT NULL CHECK (completed IN (0, 1))", &Task::completed, kNewLine),
        field("createdAt", "created_at", "TEXT NOT NULL", &Task::created_at, kNewLine),
        field("completedAt", "completed_at", "TEXT", &Task::completed_at),
    };
};

template <>
struct RecordFields<Note> {
    using Record = Note;
    static constexpr auto list = &AppData::notes;
    static constexpr std::string_view table = "notes";
    static constexpr std::string_view name = "Note";
    static constexpr std::array fields{
        field("id", "id", "TEXT PRIMARY KEY", &Note::id),
        field("projectId", "project_id", "TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE", &Note::project_id,
              kNewLine),
        field("title", "title", "TEXT NOT NULL DEFAULT ''", &Note::title, kNewLine),
        field("body", "body", "TEXT NOT NULL DEFAULT ''", &Note::body),
        field("createdAt", "created_at", "TEXT NOT NULL", &Note::created_at, kNewLine),
        field("updatedAt", "updated_at", "TEXT NOT NULL", &Note::updated_at),
    };
};

// Calls `visit(field)` for each field of `Record` in order; the field, read as
// `*decltype(field)::value`, is a constant expression, so the hot paths compile
// to what each record would have written out by hand.
template <class Record, class Visit>
constexpr void for_each_field(Visit&& visit) {
    constexpr auto& fields = RecordFields<Record>::fields;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (visit(std::integral_constant<const Field<Record>*, &fields[I]>{}), ...);
    }(std::make_index_sequence<fields.size()>{});
}

// As for_each_field, for a `visit` that answers whether to go on; false when
// one did not.
template <class Record, class Visit>
constexpr bool all_fields(Visit&& visit) {
    constexpr auto& fields = RecordFields<Record>::fields;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (visit(std::integral_constant<const Field<Record>*, &fields[I]>{}) && ...);
    }(std::make_index_sequence<fields.size()>{});
}

// Calls `visit` with the field table of each record, in the workspace's order.
template <class Visit>
constexpr void for_each_record(Visit&& visit) {
    visit(RecordFields<Project>{});
    visit(RecordFields<Task>{});
    visit(RecordFields<Note>{});
}

}  // namespace tickwell
