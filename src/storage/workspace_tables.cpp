#include "storage/workspace_tables.hpp"

#include <span>
#include <string>
#include <string_view>

#include "base/json_writer.hpp"
#include "storage/workspace_digest.hpp"

namespace tickwell {

namespace {

constexpr std::string_view kInsertProject =
    "INSERT INTO projects (id, name, description, notes, color, created_at, position)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kInsertTask =
    "INSERT INTO tasks (id, project_id, title, note, due_date, priority,\n"
    "             completed, created_at, completed_at, position)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
constexpr std::string_view kInsertNote =
    "INSERT INTO notes (id, project_id, title, body, created_at, updated_at, position)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kSelectProjects =
    "SELECT id, name, description, notes, color, created_at FROM projects ORDER BY position";
constexpr std::string_view kSelectTasks =
    "SELECT id, project_id, title, note, due_date, priority, completed,\n"
    "         created_at, completed_at FROM tasks ORDER BY position";
constexpr std::string_view kSelectNotes =
    "SELECT id, project_id, title, body, created_at, updated_at\n"
    "         FROM notes ORDER BY position";

// One insert statement, prepared at its first row and rebound for every
// later row of the same save; the bound texts point into the workspace.
class RowInserter {
public:
    RowInserter(const Connection& db, std::string_view sql) : db_(db), sql_(sql) {}

    // Binds through `bind` and runs the insert; the error is SQLite's text.
    template <class Bind>
    Result<void> insert(Bind&& bind) {
        if (statement_.handle() == nullptr) {
            auto prepared = Statement::prepare(db_, sql_);
            if (!prepared) return prepared.error();
            statement_ = std::move(prepared).value();
        } else {
            statement_.reset();
        }
        if (!bind(statement_)) return Error{db_.error_text()};
        if (statement_.step() != SQLITE_DONE) return Error{db_.error_text()};
        return success();
    }

private:
    const Connection& db_;
    std::string_view sql_;
    Statement statement_;
};

Result<void> insert_rows(const Connection& db, const AppData& data) {
    RowInserter projects(db, kInsertProject);
    for (std::size_t i = 0; i < data.projects.size(); ++i) {
        const Project& p = data.projects[i];
        auto inserted = projects.insert([&](Statement& s) {
            return s.bind_text(1, p.id) == SQLITE_OK && s.bind_text(2, p.name) == SQLITE_OK &&
                   s.bind_text(3, p.description) == SQLITE_OK && s.bind_text(4, p.notes) == SQLITE_OK &&
                   s.bind_text(5, p.color) == SQLITE_OK && s.bind_text(6, p.created_at) == SQLITE_OK &&
                   s.bind_int(7, static_cast<std::int64_t>(i)) == SQLITE_OK;
        });
        if (!inserted) return Error{"Could not save project '" + p.name + "': " + inserted.message()};
    }
    RowInserter tasks(db, kInsertTask);
    for (std::size_t i = 0; i < data.tasks.size(); ++i) {
        const Task& t = data.tasks[i];
        auto inserted = tasks.insert([&](Statement& s) {
            return s.bind_text(1, t.id) == SQLITE_OK && s.bind_text(2, t.project_id) == SQLITE_OK &&
                   s.bind_text(3, t.title) == SQLITE_OK && s.bind_text(4, t.note) == SQLITE_OK &&
                   s.bind_text(5, t.due_date) == SQLITE_OK && s.bind_text(6, t.priority) == SQLITE_OK &&
                   s.bind_int(7, t.completed ? 1 : 0) == SQLITE_OK && s.bind_text(8, t.created_at) == SQLITE_OK &&
                   (t.completed_at ? s.bind_text(9, *t.completed_at) : s.bind_null(9)) == SQLITE_OK &&
                   s.bind_int(10, static_cast<std::int64_t>(i)) == SQLITE_OK;
        });
        if (!inserted) return Error{"Could not save task '" + t.title + "': " + inserted.message()};
    }
    RowInserter notes(db, kInsertNote);
    for (std::size_t i = 0; i < data.notes.size(); ++i) {
        const Note& n = data.notes[i];
        auto inserted = notes.insert([&](Statement& s) {
            return s.bind_text(1, n.id) == SQLITE_OK && s.bind_text(2, n.project_id) == SQLITE_OK &&
                   s.bind_text(3, n.title) == SQLITE_OK && s.bind_text(4, n.body) == SQLITE_OK &&
                   s.bind_text(5, n.created_at) == SQLITE_OK && s.bind_text(6, n.updated_at) == SQLITE_OK &&
                   s.bind_int(7, static_cast<std::int64_t>(i)) == SQLITE_OK;
        });
        if (!inserted) return Error{"Could not save a project note: " + inserted.message()};
    }
    return success();
}

Result<void> replace_in_transaction(const Connection& db, const AppData& data) {
    for (const char* sql : {"DELETE FROM tasks", "DELETE FROM notes", "DELETE FROM projects"}) {
        if (auto deleted = db.execute_batch(sql); !deleted) {
            return Error{"Could not replace existing Tickwell data: " + deleted.message()};
        }
    }
    if (auto inserted = insert_rows(db, data); !inserted) return inserted;
    // Whatever digest was stored belongs to the workspace just replaced.
    static const std::string drop_digest = std::string("DELETE FROM metadata WHERE key = '") + kWorkspaceDigestKey + "'";
    if (auto dropped = db.execute_batch(drop_digest.c_str()); !dropped) {
        return Error{"Could not replace existing Tickwell data: " + dropped.message()};
    }
    if (auto marked = db.execute_batch("INSERT OR REPLACE INTO metadata (key, value) VALUES ('initialized', '1')");
        !marked) {
        return Error{"Could not mark the database as initialized: " + marked.message()};
    }
    if (auto committed = db.execute_batch("COMMIT"); !committed) {
        return Error{"Could not commit Tickwell data: " + committed.message()};
    }
    return success();
}

// How many rows `table` holds, or 0 when that cannot be told. Growing a list
// of records step by step costs more than the reads themselves (each step
// moves every record into fresh, page-faulting memory), so the reads reserve.
std::size_t row_count_hint(const Connection& db, const char* table) {
    auto statement = Statement::prepare(db, std::string("SELECT count(*) FROM ") + table);
    if (!statement || statement->step() != SQLITE_ROW) return 0;
    auto count = statement->column_int(0);
    return count && *count > 0 ? static_cast<std::size_t>(*count) : 0;
}

// Runs `sql` and maps every row of `what` (the table, also named in the sentences).
template <class Record, class Map>
Result<std::vector<Record>> read_rows(const Connection& db, std::string_view sql, const char* what, Map map) {
    auto statement = Statement::prepare(db, sql);
    if (!statement) return Error{std::string("Could not read ") + what + ": " + statement.message()};
    std::vector<Record> records;
    records.reserve(row_count_hint(db, what));
    for (;;) {
        const int rc = statement->step();
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return Error{std::string("Could not decode ") + what + ": " + db.error_text()};
        auto record = map(*statement);
        if (!record) return Error{std::string("Could not decode ") + what + ": " + record.message()};
        records.push_back(std::move(record).value());
    }
    return records;
}

// One column of a list's rows, and how its record field is written.
enum class FieldKind { text, flag, optional_text };
struct Field {
    std::string_view key;  // with the opening brace or comma before it
    FieldKind kind;
};

constexpr Field kProjectFields[] = {{"{\"id\":", FieldKind::text},          {",\"name\":", FieldKind::text},
                                    {",\"description\":", FieldKind::text}, {",\"notes\":", FieldKind::text},
                                    {",\"color\":", FieldKind::text},       {",\"createdAt\":", FieldKind::text}};
constexpr Field kTaskFields[] = {{"{\"id\":", FieldKind::text},        {",\"projectId\":", FieldKind::text},
                                 {",\"title\":", FieldKind::text},     {",\"note\":", FieldKind::text},
                                 {",\"dueDate\":", FieldKind::text},   {",\"priority\":", FieldKind::text},
                                 {",\"completed\":", FieldKind::flag}, {",\"createdAt\":", FieldKind::text},
                                 {",\"completedAt\":", FieldKind::optional_text}};
constexpr Field kNoteFields[] = {{"{\"id\":", FieldKind::text},    {",\"projectId\":", FieldKind::text},
                                 {",\"title\":", FieldKind::text}, {",\"body\":", FieldKind::text},
                                 {",\"createdAt\":", FieldKind::text}, {",\"updatedAt\":", FieldKind::text}};

// As the Statement column readers take them: a text must be valid UTF-8 text,
// a flag an integer.
bool append_field(std::string& out, sqlite3_stmt* row, int index, FieldKind kind) {
    const int type = sqlite3_column_type(row, index);
    if (kind == FieldKind::flag) {
        if (type != SQLITE_INTEGER) return false;
        out.append(sqlite3_column_int64(row, index) != 0 ? "true" : "false");
        return true;
    }
    if (kind == FieldKind::optional_text && type == SQLITE_NULL) {
        out.append("null");
        return true;
    }
    if (type != SQLITE_TEXT) return false;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, index));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(row, index));
    return append_ascii_json_string(out, std::string_view(bytes != nullptr ? bytes : "", size));
}

enum class RowsRead { written, failed, out_of_order };

// Where the text is cut into objects of their own (see read_all_data_ascii_json).
struct Cuts {
    std::size_t piece_bytes;  // 0: none
    std::size_t piece_start = 0;
};

// Writes each row as a record, comma-separated, or cut off where a piece is
// full and the list carried on in the next (`reopen` is its start). With
// `ordered`, the statement's last column is the row's position, and a position
// that does not rise stops it.
RowsRead write_rows(std::string& out, Cuts& cuts, std::string_view reopen, Statement& statement,
                    std::span<const Field> fields, bool ordered) {
    sqlite3_stmt* row = statement.handle();
    const int count = static_cast<int>(fields.size());
    bool first = true;
    std::int64_t last_position = 0;
    for (;;) {
        const int rc = statement.step();
        if (rc == SQLITE_DONE) return RowsRead::written;
        if (rc != SQLITE_ROW) return RowsRead::failed;
        if (ordered) {
            if (sqlite3_column_type(row, count) != SQLITE_INTEGER) return RowsRead::out_of_order;
            const std::int64_t position = sqlite3_column_int64(row, count);
            if (!first && position <= last_position) return RowsRead::out_of_order;
            last_position = position;
        }
        if (first) {
            first = false;
        } else if (cuts.piece_bytes != 0 && out.size() - cuts.piece_start >= cuts.piece_bytes) {
            out.append("]}");
            out.push_back('\0');
            cuts.piece_start = out.size();
            out.append(reopen);
        } else {
            out.push_back(',');
        }
        for (int i = 0; i < count; ++i) {
            out.append(fields[i].key);
            if (!append_field(out, row, i, fields[i].kind)) return RowsRead::failed;
        }
        out.push_back('}');
    }
}

// One list in position order. The rows are read in storage order, which is
// position order for every list a save wrote (it inserts them in order), so
// no sort is needed; should a position not rise, the list is read again sorted.
bool write_list(std::string& out, Cuts& cuts, const Connection& db, std::string_view columns, const char* table,
                std::span<const Field> fields) {
    const std::size_t start = out.size();
    const Cuts at_start = cuts;
    const std::string reopen = std::string("{\"") + table + "\":[";
    const std::string select = "SELECT " + std::string(columns) + " FROM " + table;
    auto stored = Statement::prepare(db, "SELECT " + std::string(columns) + ", position FROM " + table +
                                             " ORDER BY rowid");
    if (stored) {
        switch (write_rows(out, cuts, reopen, *stored, fields, true)) {
            case RowsRead::written: return true;
            case RowsRead::failed: return false;
            case RowsRead::out_of_order:
                out.resize(start);
                cuts = at_start;
                break;
        }
    }
    auto sorted = Statement::prepare(db, select + " ORDER BY position");
    return sorted && write_rows(out, cuts, reopen, *sorted, fields, false) == RowsRead::written;
}

// The size of the database's pages: about the size of the text, which then
// grows at most once.
std::size_t database_bytes(const Connection& db) {
    std::int64_t pages = 0;
    std::int64_t page_size = 0;
    if (auto count = Statement::prepare(db, "PRAGMA page_count"); count && count->step() == SQLITE_ROW) {
        pages = sqlite3_column_int64(count->handle(), 0);
    }
    if (auto size = Statement::prepare(db, "PRAGMA page_size"); size && size->step() == SQLITE_ROW) {
        page_size = sqlite3_column_int64(size->handle(), 0);
    }
    return pages > 0 && page_size > 0 ? static_cast<std::size_t>(pages * page_size) : 0;
}

}  // namespace

std::optional<std::string> read_all_data_ascii_json(const Connection& db, std::size_t piece_bytes) {
    Cuts cuts{piece_bytes};
    std::string out;
    const std::size_t stored = database_bytes(db);
    out.reserve(stored + stored / 4 + 4096);
    out.append("{\"projects\":[");
    if (!write_list(out, cuts, db, "id, name, description, notes, color, created_at", "projects", kProjectFields)) {
        return std::nullopt;
    }
    out.append("],\"tasks\":[");
    if (!write_list(out, cuts, db,
                    "id, project_id, title, note, due_date, priority, completed, created_at, completed_at", "tasks",
                    kTaskFields)) {
        return std::nullopt;
    }
    out.append("],\"notes\":[");
    if (!write_list(out, cuts, db, "id, project_id, title, body, created_at, updated_at", "notes", kNoteFields)) {
        return std::nullopt;
    }
    out.append("]}");
    return out;
}

Result<void> replace_all_data(const Connection& db, const AppData& data) {
    if (auto begun = db.execute_batch("BEGIN DEFERRED"); !begun) {
        return Error{"Could not start a database transaction: " + begun.message()};
    }
    auto replaced = replace_in_transaction(db, data);
    if (!replaced && db.in_transaction()) (void)db.execute_batch("ROLLBACK");
    return replaced;
}

Result<Project> map_project_row(const Statement& row) {
    Project project;
    std::string* fields[] = {&project.id, &project.name, &project.description,
                             &project.notes, &project.color, &project.created_at};
    for (int i = 0; i < 6; ++i) {
        auto text = row.column_text(i);
        if (!text) return text.error();
        *fields[i] = std::move(text).value();
    }
    return project;
}

Result<Task> map_task_row(const Statement& row) {
    Task task;
    std::string* fields[] = {&task.id, &task.project_id, &task.title, &task.note, &task.due_date, &task.priority};
    for (int i = 0; i < 6; ++i) {
        auto text = row.column_text(i);
        if (!text) return text.error();
        *fields[i] = std::move(text).value();
    }
    auto completed = row.column_int(6);
    if (!completed) return completed.error();
    task.completed = *completed != 0;
    auto created_at = row.column_text(7);
    if (!created_at) return created_at.error();
    task.created_at = std::move(created_at).value();
    auto completed_at = row.column_optional_text(8);
    if (!completed_at) return completed_at.error();
    task.completed_at = std::move(completed_at).value();
    return task;
}

Result<Note> map_note_row(const Statement& row) {
    Note note;
    std::string* fields[] = {&note.id, &note.project_id, &note.title, &note.body, &note.created_at, &note.updated_at};
    for (int i = 0; i < 6; ++i) {
        auto text = row.column_text(i);
        if (!text) return text.error();
        *fields[i] = std::move(text).value();
    }
    return note;
}

Result<AppData> read_all_data(const Connection& db) {
    AppData data;
    auto projects = read_rows<Project>(db, kSelectProjects, "projects", map_project_row);
    if (!projects) return projects.error();
    data.projects = std::move(projects).value();
    auto tasks = read_rows<Task>(db, kSelectTasks, "tasks", map_task_row);
    if (!tasks) return tasks.error();
    data.tasks = std::move(tasks).value();
    auto notes = read_rows<Note>(db, kSelectNotes, "notes", map_note_row);
    if (!notes) return notes.error();
    data.notes = std::move(notes).value();
    return data;
}

Result<bool> query_is_initialized(const Connection& db) {
    auto statement = Statement::prepare(db, "SELECT EXISTS(SELECT 1 FROM metadata WHERE key = 'initialized')");
    if (!statement) return statement.error();
    if (statement->step() != SQLITE_ROW) return Error{db.error_text()};
    auto flag = statement->column_int(0);
    if (!flag) return flag.error();
    return *flag != 0;
}

}  // namespace tickwell
