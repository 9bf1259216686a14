#include "storage/workspace_tables.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/json_writer.hpp"
#include "storage/record_fields.hpp"
#include "storage/workspace_digest.hpp"

namespace tickwell {

namespace {

// The column names of a record's fields, comma-separated.
template <class Record>
std::string column_list() {
    std::string columns;
    for (const auto& f : RecordFields<Record>::fields) {
        if (!columns.empty()) columns += ", ";
        columns += f.column;
    }
    return columns;
}

template <class Record>
const std::string& insert_sql() {
    static const std::string sql = [] {
        std::string text = "INSERT INTO " + std::string(RecordFields<Record>::table) + " (" + column_list<Record>() +
                           ", position) VALUES (";
        for (std::size_t i = 1; i <= RecordFields<Record>::fields.size() + 1; ++i) {
            text += (i > 1 ? ", ?" : "?") + std::to_string(i);
        }
        return text + ")";
    }();
    return sql;
}

template <class Record>
const std::string& select_sql() {
    static const std::string sql =
        "SELECT " + column_list<Record>() + " FROM " + std::string(RecordFields<Record>::table) + " ORDER BY position";
    return sql;
}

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

// Binds the record's fields and then its position; false at the first refusal.
template <class Record>
bool bind_record(Statement& s, const Record& record, std::int64_t position) {
    int index = 0;
    const bool bound = all_fields<Record>([&](auto field) {
        constexpr const auto& f = *decltype(field)::value;
        ++index;
        if constexpr (f.kind == FieldKind::text) {
            return s.bind_borrowed_text(index, record.*f.text) == SQLITE_OK;
        } else if constexpr (f.kind == FieldKind::flag) {
            return s.bind_int(index, record.*f.flag ? 1 : 0) == SQLITE_OK;
        } else {
            const auto& value = record.*f.optional_text;
            return (value ? s.bind_borrowed_text(index, *value) : s.bind_null(index)) == SQLITE_OK;
        }
    });
    return bound && s.bind_int(index + 1, position) == SQLITE_OK;
}

std::string save_failure(const Project& p) { return "Could not save project '" + p.name + "'"; }
std::string save_failure(const Task& t) { return "Could not save task '" + t.title + "'"; }
std::string save_failure(const Note&) { return "Could not save a project note"; }

template <class Record>
Result<void> insert_list(const Connection& db, const std::vector<Record>& list) {
    RowInserter rows(db, insert_sql<Record>());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Record& record = list[i];
        auto inserted =
            rows.insert([&](Statement& s) { return bind_record(s, record, static_cast<std::int64_t>(i)); });
        if (!inserted) return Error{save_failure(record) + ": " + inserted.message()};
    }
    return success();
}

Result<void> replace_rows(const Connection& db, const AppData& data) {
    for (const char* sql : {"DELETE FROM tasks", "DELETE FROM notes", "DELETE FROM projects"}) {
        if (auto deleted = db.execute_batch(sql); !deleted) {
            return Error{"Could not replace existing Tickwell data: " + deleted.message()};
        }
    }
    if (auto inserted = insert_list(db, data.projects); !inserted) return inserted;
    if (auto inserted = insert_list(db, data.tasks); !inserted) return inserted;
    if (auto inserted = insert_list(db, data.notes); !inserted) return inserted;
    // Whatever digest was stored belongs to the workspace just replaced.
    static const std::string drop_digest = std::string("DELETE FROM metadata WHERE key = '") + kWorkspaceDigestKey + "'";
    if (auto dropped = db.execute_batch(drop_digest.c_str()); !dropped) {
        return Error{"Could not replace existing Tickwell data: " + dropped.message()};
    }
    if (auto marked = db.execute_batch("INSERT OR REPLACE INTO metadata (key, value) VALUES ('initialized', '1')");
        !marked) {
        return Error{"Could not mark the database as initialized: " + marked.message()};
    }
    return success();
}

// How many rows `table` holds, or 0 when that cannot be told. Growing a list
// of records step by step costs more than the reads themselves (each step
// moves every record into fresh, page-faulting memory), so the reads reserve.
std::size_t row_count_hint(const Connection& db, std::string_view table) {
    auto statement = Statement::prepare(db, "SELECT count(*) FROM " + std::string(table));
    if (!statement || statement->step() != SQLITE_ROW) return 0;
    auto count = statement->column_int(0);
    return count && *count > 0 ? static_cast<std::size_t>(*count) : 0;
}

// One row of select_sql's read to a record.
template <class Record>
Result<Record> map_row(const Statement& row) {
    Record record;
    Error error;
    int index = -1;
    const bool mapped = all_fields<Record>([&](auto field) {
        constexpr const auto& f = *decltype(field)::value;
        ++index;
        auto take = [&](auto&& value, auto& into) {
            if (!value) {
                error = value.error();
                return false;
            }
            into = std::move(value).value();
            return true;
        };
        if constexpr (f.kind == FieldKind::text) {
            return take(row.column_text(index), record.*f.text);
        } else if constexpr (f.kind == FieldKind::flag) {
            auto flag = row.column_int(index);
            if (!flag) {
                error = flag.error();
                return false;
            }
            record.*f.flag = *flag != 0;
            return true;
        } else {
            return take(row.column_optional_text(index), record.*f.optional_text);
        }
    });
    if (!mapped) return error;
    return record;
}

// Reads the record's table into `out` in position order.
template <class Record>
Result<void> read_list(const Connection& db, std::vector<Record>& out) {
    const std::string what(RecordFields<Record>::table);
    auto statement = Statement::prepare(db, select_sql<Record>());
    if (!statement) return Error{"Could not read " + what + ": " + statement.message()};
    out.clear();
    out.reserve(row_count_hint(db, what));
    for (;;) {
        const int rc = statement->step();
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return Error{"Could not decode " + what + ": " + db.error_text()};
        auto record = map_row<Record>(*statement);
        if (!record) return Error{"Could not decode " + what + ": " + record.message()};
        out.push_back(std::move(record).value());
    }
    return success();
}

// How a column is written into the record's JSON: its key with the opening
// brace or comma before it, and its kind.
struct JsonColumn {
    std::string key;
    FieldKind kind;
};

template <class Record>
std::span<const JsonColumn> json_columns() {
    static const auto columns = [] {
        std::array<JsonColumn, RecordFields<Record>::fields.size()> out;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto& f = RecordFields<Record>::fields[i];
            out[i] = {(i == 0 ? "{\"" : ",\"") + std::string(f.key) + "\":", f.kind};
        }
        return out;
    }();
    return columns;
}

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
                    std::span<const JsonColumn> fields, bool ordered) {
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
template <class Record>
bool write_list(std::string& out, Cuts& cuts, const Connection& db) {
    static const std::string columns = column_list<Record>();
    const std::string table(RecordFields<Record>::table);
    const auto fields = json_columns<Record>();
    const std::size_t start = out.size();
    const Cuts at_start = cuts;
    const std::string reopen = "{\"" + table + "\":[";
    auto stored = Statement::prepare(db, "SELECT " + columns + ", position FROM " + table + " ORDER BY rowid");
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
    auto sorted = Statement::prepare(db, select_sql<Record>());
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
    if (!write_list<Project>(out, cuts, db)) return std::nullopt;
    out.append("],\"tasks\":[");
    if (!write_list<Task>(out, cuts, db)) return std::nullopt;
    out.append("],\"notes\":[");
    if (!write_list<Note>(out, cuts, db)) return std::nullopt;
    out.append("]}");
    return out;
}

Result<void> replace_all_data(const Connection& db, const AppData& data) {
    auto transaction = Transaction::begin(db);
    if (!transaction) return Error{"Could not start a database transaction: " + transaction.message()};
    if (auto replaced = replace_rows(db, data); !replaced) return replaced;
    if (auto committed = transaction->commit(); !committed) {
        return Error{"Could not commit Tickwell data: " + committed.message()};
    }
    return success();
}

Result<AppData> read_all_data(const Connection& db) {
    AppData data;
    if (auto read = read_list(db, data.projects); !read) return read.error();
    if (auto read = read_list(db, data.tasks); !read) return read.error();
    if (auto read = read_list(db, data.notes); !read) return read.error();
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
