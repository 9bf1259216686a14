// The dispatcher on a real data folder and real SQLite files, no window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/json_writer.hpp"
#include "bench/workspace_generator.hpp"
#include "lib/ascii_json.hpp"
#include "lib/dispatcher.hpp"
#include "shell/application.hpp"
#include "storage/json_write.hpp"
#include "storage/storage.hpp"

namespace tickwell {
namespace {

namespace fs = std::filesystem;

// Builds a project with an empty description and notes and a fixed colour and creation time, so
// only the id and the name vary between test records.
Project project(std::string id, std::string name) {
    return {.id = std::move(id), .name = std::move(name), .description = "", .notes = "", .color = "#3b82f6",
            .created_at = "2026-01-01T00:00:00.000Z"};
}

// Builds an open, medium-priority task with no note and no due date; completed_at stays nullopt
// until a test sets it.
Task task(std::string id, std::string project_id, std::string title) {
    return {.id = std::move(id), .project_id = std::move(project_id), .title = std::move(title), .note = "",
            .due_date = "", .priority = "medium", .completed = false, .created_at = "2026-01-02T00:00:00.000Z",
            .completed_at = std::nullopt};
}

// The second project's name holds a non-ASCII letter and quotes, and the first task holds a tab,
// so writing and reading must escape them; task-2 is completed with a completion time, so both
// task states round-trip.
AppData workspace() {
    AppData data;
    data.projects = {project("project-1", "Home"), project("project-2", "Wörk \"q\"")};
    data.tasks = {task("task-1", "project-1", "Water\tthe plants"), task("task-2", "project-2", "Send it")};
    data.tasks[1].completed = true;
    data.tasks[1].completed_at = "2026-01-05T10:00:00.000Z";
    data.notes = {Note{.id = "note-1", .project_id = "project-1", .title = "", .body = "# Shopping\n- milk",
                       .created_at = "2026-01-03T00:00:00.000Z", .updated_at = "2026-01-03T00:00:00.000Z"}};
    return data;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own new folder under /tmp as the app's base, so the data folder, the database
// and the sync settings start empty and are deleted afterwards.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tickwell-dispatcher-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        // The handle names the data folder but does not create it: after calls that are not
        // handled, the folder is still absent.
        app_ = app_handle_for_base(base_);
    }
    void TearDown() override {
        std::error_code ec;
        // Errors are ignored so that teardown cannot fail a test, including when a test calls it
        // by hand to start over.
        fs::remove_all(base_, ec);
    }

    // nullopt means the name is not a command; otherwise the handler's reply text or its error. No
    // reply read ahead is passed, so load_data reads the database.
    std::optional<Result<std::string>> call(std::string_view name, std::string_view args) {
        CommandContext ctx{app_, nullptr};
        return invoke_handler(name, args, ctx);
    }
    // A handled call's reply text, or its error text prefixed with "error: ".
    std::string answer(std::string_view name, std::string_view args = "{}") {
        auto reply = call(name, args);
        // This text differs from any reply and from any "error: " text, so a test can tell an
        // unhandled name apart.
        if (!reply) return "not handled";
        return reply->ok() ? reply->value() : "error: " + reply->message();
    }
    // load_data without initialData on an initialized database answers what is stored now; tests
    // compare this before and after a refused call.
    std::string stored() { return answer("load_data"); }

    fs::path base_;
    AppHandle app_;
};

// The match is exact and case-sensitive: near misses, surrounding whitespace, an empty name and a
// plugin-style name all return nullopt, even with valid save arguments.
TEST_F(DispatcherTest, OnlyTheTenExactNamesAreHandled) {
    for (const char* name : {"Save_data", "SAVE_DATA", " save_data", "save_data ", "save-data", "savedata", "",
                             "load_data\n", "plugin:event|listen", "set_quick_capture_shortcut2"}) {
        EXPECT_FALSE(call(name, R"({"data":{"projects":[],"tasks":[]}})").has_value()) << '"' << name << '"';
    }
    // Nothing ran: not even the data folder was made.
    EXPECT_FALSE(fs::exists(app_.data_dir));

    // has_value only checks that the dispatcher took the call, whatever the handler then answers
    // to empty arguments.
    for (const char* name : {"load_data", "save_data", "export_backup", "import_backup", "backups_directory",
                             "get_sync_state", "set_sync_folder", "load_sync_snapshot", "get_quick_capture_shortcut",
                             "set_quick_capture_shortcut"}) {
        EXPECT_TRUE(call(name, "{}").has_value()) << name;
    }
}

// Each case must fail with ErrorKind::invalid_args and a message naming the argument and the
// command; afterwards the stored workspace, the export path and the sync settings must be
// unchanged.
TEST_F(DispatcherTest, ArgumentsThatDoNotDecodeAreRefusedAndNothingRuns) {
    // A known workspace is stored first, so that a refused save that still wrote something would
    // show in stored().
    ASSERT_EQ(answer("save_data", "{\"data\":" + serialize_app_data(workspace()) + "}"), "null");
    const std::string before = stored();
    const fs::path export_path = base_ / "export.json";

    struct Case {
        const char* name;
        std::string args;
        const char* error;
    };
    // Messages are compared by prefix, so the truncated-JSON case fixes only its start and the
    // parser's detail may follow.
    const Case cases[] = {
        {"save_data", "{}", "invalid args `data` for command `save_data`: command save_data missing required key data"},
        {"save_data", R"({"Data":{"projects":[],"tasks":[]}})",
         "invalid args `data` for command `save_data`: command save_data missing required key data"},
        {"save_data", R"({"data":null})", "invalid args `data` for command `save_data`: invalid type: null, expected struct AppData"},
        {"save_data", R"({"data":7})",
         "invalid args `data` for command `save_data`: invalid type: integer `7`, expected struct AppData"},
        {"save_data", R"({"data":{"projects":[]}})", "invalid args `data` for command `save_data`: missing field `tasks`"},
        {"save_data", R"({"data":{"projects":[],"tasks":[{"id":"t"}]}})",
         "invalid args `data` for command `save_data`: missing field `projectId`"},
        {"save_data", R"({"data":[[]]})",
         "invalid args `data` for command `save_data`: invalid length 1, expected struct AppData with 3 elements"},
        {"save_data", R"({"data":{"projects":[],"tasks":[],"notes":null}})",
         "invalid args `data` for command `save_data`: invalid type: null, expected a list"},
        {"save_data", R"({"data":)", "invalid args `data` for command `save_data`: invalid JSON: "},
        {"load_data", R"({"initialData":"x"})",
         "invalid args `initialData` for command `load_data`: invalid type: string \"x\", expected struct AppData"},
        {"load_data", R"({"initialData":false})",
         "invalid args `initialData` for command `load_data`: invalid type: boolean `false`, expected struct AppData"},
        {"export_backup", "{\"path\":5,\"other\":\"" + export_path.string() + "\"}",
         "invalid args `path` for command `export_backup`: invalid type: integer `5`, expected a string"},
        {"export_backup", "{}", "invalid args `path` for command `export_backup`: command export_backup missing required key path"},
        {"import_backup", R"({"path":null})", "invalid args `path` for command `import_backup`: invalid type: null, expected a string"},
        {"set_sync_folder", R"({"folder":["/tmp"]})",
         "invalid args `folder` for command `set_sync_folder`: invalid type: array, expected a string"},
        // A NUL would cut the path short at the file system: "<export>\0.txt" would write <export>.
        {"export_backup", "{\"path\":\"" + export_path.string() + "\\u0000.txt\"}",
         "invalid args `path` for command `export_backup`: a path may not contain a NUL character"},
        {"import_backup", "{\"path\":\"" + export_path.string() + "\\u0000\"}",
         "invalid args `path` for command `import_backup`: a path may not contain a NUL character"},
        {"set_sync_folder", "{\"folder\":\"" + base_.string() + "\\u0000/elsewhere\"}",
         "invalid args `folder` for command `set_sync_folder`: a path may not contain a NUL character"},
        {"set_quick_capture_shortcut", R"({"accelerator":1.5})",
         "invalid args `accelerator` for command `set_quick_capture_shortcut`: invalid type: floating point `1.5`, expected a string"},
    };
    for (const Case& c : cases) {
        const std::string got = answer(c.name, c.args);
        EXPECT_TRUE(got.starts_with(std::string("error: ") + c.error)) << c.name << ' ' << c.args << "\n  got " << got;
        // The call is made a second time to check the error kind; it is refused again, so running
        // it twice changes nothing.
        EXPECT_EQ(call(c.name, c.args)->error().kind, ErrorKind::invalid_args) << c.name << ' ' << c.args;
    }
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(fs::exists(export_path));
    // The refused set_sync_folder calls left sync unset: the folder is still null.
    EXPECT_TRUE(answer("get_sync_state").starts_with(R"({"folder":null,)"));
}

// save_data takes the workspace as an object or as an array of lists, with each record an object
// or an array of its fields in order; load_data always replies in the one serialized form.
TEST_F(DispatcherTest, SaveThenLoadInEitherFormIgnoringExtraKeys) {
    const AppData data = workspace();
    const std::string reply = serialize_app_data(data);

    // Extra keys beside the argument and inside the records are ignored.
    std::string object_form = reply;
    // Index 1 is just after the opening brace, so the extra keys become the first members of the
    // top-level object.
    object_form.insert(1, R"("savedAt":1,"device":{"x":[1,2]},)");
    EXPECT_EQ(answer("save_data", "{\"before\":null,\"data\":" + object_form + ",\"after\":7}"), "null");
    EXPECT_EQ(stored(), reply);

    // The array form, two elements: no notes.
    AppData without_notes = data;
    without_notes.notes.clear();
    // Records may be arrays of fields in declared order (the projects and task-1) or objects
    // (task-2) within one save; an outer array of two elements leaves the notes empty.
    const std::string array_form =
        R"({"data":[[["project-1","Home","","","#3b82f6","2026-01-01T00:00:00.000Z"],)"
        R"(["project-2","Wörk \"q\"","","","#3b82f6","2026-01-01T00:00:00.000Z"]],)"
        R"([["task-1","project-1","Water\tthe plants","","","medium",false,"2026-01-02T00:00:00.000Z",null],)"
        R"({"id":"task-2","projectId":"project-2","title":"Send it","note":"","dueDate":"","priority":"medium",)"
        R"("completed":true,"createdAt":"2026-01-02T00:00:00.000Z","completedAt":"2026-01-05T10:00:00.000Z"}]]})";
    EXPECT_EQ(answer("save_data", array_form), "null");
    EXPECT_EQ(stored(), serialize_app_data(without_notes));

    // Once the database is initialized, initialData is ignored.
    EXPECT_EQ(answer("load_data", R"({"initialData":{"projects":[],"tasks":[]}})"),
              serialize_app_data(without_notes));
}

// The bridge leaves spare bytes after an argument so that it is parsed where it
// lies. Whatever those bytes hold, the answers are those of a copied parse, and
// the thread's parser, kept across calls, carries nothing from one to the next.
TEST_F(DispatcherTest, ArgumentsParsedInPlaceAnswerAsCopiedOnes) {
    // The calls cover a full save, an empty one, text cut short, text after the value, a missing
    // key, blank text, wrong types and a NUL in a path, so successes and each kind of error are
    // compared.
    const std::string saved = "{\"data\":" + serialize_app_data(workspace()) + "}";
    const std::pair<const char*, std::string> calls[] = {
        {"save_data", saved},
        {"save_data", R"({"data":{"projects":[],"tasks":[]}})"},
        {"save_data", saved.substr(0, saved.size() - 1)},  // cut short
        {"save_data", R"({"data":{"projects":[],"tasks":[]}} {})"},
        {"save_data", "{}"},
        {"save_data", "  "},
        {"load_data", "{}"},
        {"export_backup", R"({"path":7})"},
        {"set_sync_folder", R"({"folder":"no\u0000where"})"},
    };
    for (const auto& [name, args] : calls) {
        // Each spare byte could extend a string, close an object or pass as whitespace if the
        // parser read past the argument's end; the answer must match the copied one anyway.
        for (const char spare : {'\0', '"', '}', ' '}) {
            SCOPED_TRACE(std::string(name) + " " + args + " then '" + spare + "'");
            // The reference answer goes through the copying path first, so the in-place call
            // follows a parse of the same text by the thread's parser.
            const std::string copied = answer(name, args);
            // kArgsPadding spare bytes follow the argument in the buffer, but the view passed ends
            // at args.size().
            std::string buffer = args + std::string(kArgsPadding, spare);
            CommandContext ctx{app_, nullptr};
            // ArgsPadding::padded lets the handler read past the view's end into the spare bytes.
            auto reply = invoke_handler(name, std::string_view(buffer).substr(0, args.size()), ctx, ArgsPadding::padded);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->ok() ? reply->value() : "error: " + reply->message(), copied);
        }
    }
}

// A missing key, a null and even empty argument text all mean no initial data: a fresh database
// answers with the serialized empty workspace.
TEST_F(DispatcherTest, LoadDataUsesInitialDataOnlyWhenGiven) {
    const std::string empty = serialize_app_data(AppData{});
    for (const char* args : {"{}", R"({"initialData":null})", ""}) {
        // TearDown then SetUp gives each case a new folder, so every load_data meets an
        // uninitialized database.
        TearDown();
        SetUp();
        EXPECT_EQ(answer("load_data", args), empty) << args;
    }
    TearDown();
    SetUp();
    // Given initialData on a fresh database, load_data stores it and replies with it; stored()
    // then confirms that it was written and not only echoed.
    EXPECT_EQ(answer("load_data", "{\"initialData\":" + serialize_app_data(workspace()) + "}"),
              serialize_app_data(workspace()));
    EXPECT_EQ(stored(), serialize_app_data(workspace()));
}

// A reply is read ahead only from an existing, initialized database; a CommandContext that carries
// one hands it to the first load_data, which still checks its arguments.
TEST_F(DispatcherTest, LoadDataAnswersOnceWithAReplyReadAhead) {
    // No database yet: none is made.
    EXPECT_EQ(read_load_reply_ahead(app_), std::nullopt);
    EXPECT_FALSE(fs::exists(app_.data_dir / kDatabaseFileName));
    // Never initialized: load_data would store its argument, so nothing is read ahead.
    ASSERT_EQ(answer("get_sync_state"), R"({"folder":null,"lastSeen":0,"remoteSavedAt":null,"remoteDevice":null})");
    ASSERT_TRUE(fs::exists(app_.data_dir / kDatabaseFileName));
    EXPECT_EQ(read_load_reply_ahead(app_), std::nullopt);
    const std::string saved = serialize_app_data(workspace());
    EXPECT_EQ(answer("load_data", "{\"initialData\":" + saved + "}"), saved);
    ASSERT_EQ(answer("save_data", "{\"data\":" + serialize_app_data(AppData{}) + "}"), "null");
    // After a save the database is initialized, so the reply read ahead matches what load_data
    // would answer: here, the empty workspace just saved.
    EXPECT_EQ(read_load_reply_ahead(app_), serialize_app_data(AppData{}));

    // A marker that no database read would produce, so seeing it in a reply proves that the reply
    // read ahead was used.
    std::optional<std::string> ahead = std::string(R"({"read":"ahead"})");
    CommandContext ctx{app_, nullptr, &ahead};
    // The argument is checked all the same.
    auto refused = invoke_handler("load_data", R"({"initialData":7})", ctx);
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->ok());
    // A refused load_data does not take the reply, so a later valid call still gets it.
    EXPECT_TRUE(ahead.has_value());
    // Other commands leave it alone; load_data takes it, once.
    EXPECT_EQ(invoke_handler("get_sync_state", "{}", ctx)->ok(), true);
    // Here initialData is ignored and the reply read ahead is returned as it is; the optional is
    // then emptied.
    EXPECT_EQ(invoke_handler("load_data", "{\"initialData\":" + saved + "}", ctx)->value(), R"({"read":"ahead"})");
    EXPECT_FALSE(ahead.has_value());
    // With the reply taken, load_data reads the database again.
    EXPECT_EQ(invoke_handler("load_data", "{}", ctx)->value(), serialize_app_data(AppData{}));
}

// The reply read ahead must be exactly load_data's answer with non-ASCII characters escaped, also
// for control characters, an embedded NUL and four-byte UTF-8 characters.
TEST_F(DispatcherTest, AReplyReadAheadIsLoadDataInAscii) {
    AppData data = generate_workspace(kWorkspaceS);
    // Fields are made hard to write: quotes, a backslash, multi-byte characters, control
    // characters, DEL, a NUL inside a title (kept by passing the length explicitly) and one more
    // completed task.
    data.projects[0].name = "Caf\xc3\xa9 \"q\" \\ \xf0\x9f\x9a\x80 \xe2\x9c\x93";
    data.projects[1].notes = "kept\tfrom\nolder data\x01";
    data.tasks[0].title = std::string("nul \0 inside", 13);
    data.tasks[1].note = "\xef\xbf\xbf\x7f\x1f\b\f\r";
    data.tasks[2].completed = true;
    data.tasks[2].completed_at = "2026-02-01T00:00:00.000Z";
    data.notes[0].body = "# \xc3\x84pfel\n- \xe6\x9d\xb1";
    ASSERT_EQ(answer("save_data", "{\"data\":" + serialize_app_data(data) + "}"), "null");
    // Recomputed from load_data's reply on each use; the EXPECT checks that the stored text is
    // valid UTF-8, since escape_non_ascii returns true only then.
    auto expected = [&] {
        std::string text = stored();
        EXPECT_TRUE(escape_non_ascii(text));
        return text;
    };
    EXPECT_EQ(read_load_reply_ahead(app_), expected());

    // The database is opened directly to read the pieces and to edit rows outside the dispatcher.
    auto db = open_database(app_);
    ASSERT_TRUE(db.ok());
    // Cut into objects of one list each: joining the lists back gives the same text.
    for (std::size_t piece_bytes : {std::size_t{500}, std::size_t{20000}}) {
        // Pieces are separated by NUL bytes; each must be a whole JSON object, and each piece
        // after the first continues the list left open at the end of the one before.
        auto pieced = read_all_data_ascii_json(*db, piece_bytes);
        ASSERT_TRUE(pieced.has_value());
        std::string joined;
        std::string_view open_list;
        std::size_t cuts = 0;
        // Rebuilds one text: for each later piece, the joined text loses its closing "]}", the
        // piece loses its opening list name, and a comma goes between, so "...}]}" then
        // "{\"tasks\":[{..." becomes "...},{...".
        for (std::size_t begin = 0;;) {
            const std::size_t end = pieced->find('\0', begin);
            std::string_view piece = std::string_view(*pieced).substr(begin, end - begin);
            ASSERT_TRUE(piece.starts_with("{\"") && piece.ends_with("]}")) << piece.substr(0, 40);
            if (begin > 0) {
                const std::size_t list = piece.find("\":[");
                // It carries on the list that was open, under its own name.
                ASSERT_EQ(piece.substr(1, list + 2), open_list);
                ASSERT_TRUE(joined.ends_with("]}"));
                joined.resize(joined.size() - 2);
                // A cut falls only after a whole record, so the list ends with a record's closing
                // brace and never as an empty list.
                ASSERT_TRUE(joined.ends_with("}"));
                joined += ',';
                piece.remove_prefix(list + 3);
            }
            joined += piece;
            // The list still open at the piece's end is the last list whose opening appears in the
            // piece; if none appears, the list open before carries over.
            std::size_t open_at = 0;
            for (std::string_view name : {"\"projects\":[", "\"tasks\":[", "\"notes\":["}) {
                const std::size_t at = piece.rfind(name);
                if (at != std::string_view::npos && at >= open_at) open_list = name, open_at = at;
            }
            if (end == std::string::npos) break;
            begin = end + 1;
            ++cuts;
        }
        EXPECT_EQ(joined, expected()) << piece_bytes;
        // At 500 bytes a piece this workspace gives at least 500 cuts, and at 20000 bytes at least
        // 10, showing that cuts happen at both sizes.
        EXPECT_GE(cuts, piece_bytes == 500 ? 500u : 10u);
    }
    // Positions that do not follow the stored order (not written by a save): the
    // lists come in position order all the same, ties as the sorted read has them.
    for (const char* change : {"UPDATE tasks SET position = -position", "UPDATE notes SET position = 7",
                               "UPDATE projects SET position = CAST(position AS TEXT) || 'x'"}) {
        // Each change runs outside any transaction, so it is stored at once and seen by the next
        // read ahead.
        ASSERT_TRUE(db->execute_batch(change).ok()) << change;
        EXPECT_EQ(read_load_reply_ahead(app_), expected()) << change;
    }
    // A row load_data could not read: nothing is read ahead, and load_data says why.
    for (const char* change : {"UPDATE tasks SET title = CAST(x'c3' AS TEXT) WHERE position = -5",
                               "UPDATE notes SET body = x'00' WHERE rowid = 3"}) {
        // Each unreadable row is written in an explicit transaction; reading ahead must then give
        // up rather than send text that load_data would refuse.
        ASSERT_TRUE(db->execute_batch("BEGIN").ok());
        ASSERT_TRUE(db->execute_batch(change).ok()) << change;
        ASSERT_TRUE(db->execute_batch("COMMIT").ok());
        EXPECT_EQ(read_load_reply_ahead(app_), std::nullopt) << change;
        // rfind from 0 only tests the prefix: load_data now answers with an error.
        EXPECT_EQ(stored().rfind("error: ", 0), 0u) << change;
        // The whole workspace is saved again, so the next change starts from readable rows.
        ASSERT_EQ(answer("save_data", "{\"data\":" + serialize_app_data(data) + "}"), "null");
    }
}

// The dispatcher hands on storage, backup and sync messages as they are, with only the "error: "
// that answer() adds.
TEST_F(DispatcherTest, StorageSentencesComeBackUnchanged) {
    // A task naming no project: the database refuses the whole save.
    AppData orphan = workspace();
    orphan.tasks[0].project_id = "nowhere";
    ASSERT_EQ(answer("save_data", "{\"data\":" + serialize_app_data(workspace()) + "}"), "null");
    const std::string before = stored();
    const std::string refused = answer("save_data", "{\"data\":" + serialize_app_data(orphan) + "}");
    // Calling save_data directly gives the message the dispatcher must hand on unchanged; it is
    // refused as well, so the stored workspace stays as it was.
    auto direct = save_data(app_, orphan);
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(refused, "error: " + direct.message());
    EXPECT_TRUE(refused.starts_with("error: Could not ")) << refused;
    EXPECT_EQ(stored(), before);

    const fs::path bad = base_ / "bad.json";
    std::ofstream(bad) << "{\"projects\":[]";
    std::string args;
    // append_json_string quotes and escapes the path so that it can be spliced into the arguments.
    append_json_string(args, bad.string());
    EXPECT_EQ(answer("import_backup", "{\"path\":" + args + "}"), "error: That file isn't a valid Tickwell export.");
    EXPECT_EQ(answer("load_sync_snapshot"), "error: Sync is not set up.");
    EXPECT_EQ(answer("set_sync_folder", R"({"folder":"/nonexistent/tickwell"})"),
              "error: That folder could not be found.");
}

TEST_F(DispatcherTest, BackupAndSyncCommandsReply) {
    ASSERT_EQ(answer("save_data", "{\"data\":" + serialize_app_data(workspace()) + "}"), "null");

    // A file name with quotes, a backslash and spaces checks that the path survives JSON escaping
    // into the argument and back.
    const fs::path exported = base_ / "a \"quoted\" \\ name.json";
    std::string path_json;
    append_json_string(path_json, exported.string());
    EXPECT_EQ(answer("export_backup", "{\"path\":" + path_json + "}"), "null");
    // The export is the pretty-printed form, while replies use the compact serialization.
    EXPECT_EQ(read_file(exported), app_data_to_pretty_json(workspace()));
    ASSERT_EQ(answer("save_data", R"({"data":{"projects":[],"tasks":[]}})"), "null");
    // Importing after an empty workspace was saved restores the exported records and replies with
    // them.
    EXPECT_EQ(answer("import_backup", "{\"path\":" + path_json + "}"), serialize_app_data(workspace()));

    std::string folder_json;
    append_json_string(folder_json, (app_.data_dir / "backups").string());
    // Commands without an argument read nothing of it: not its keys, nor its JSON.
    for (const char* args : {"{\"path\":1}", "not json", ""}) {
        EXPECT_EQ(answer("backups_directory", args), folder_json);
        EXPECT_EQ(answer("get_sync_state", args),
                  R"({"folder":null,"lastSeen":0,"remoteSavedAt":null,"remoteDevice":null})");
    }

    const fs::path sync = base_ / "sync";
    fs::create_directories(sync);
    std::string sync_json;
    append_json_string(sync_json, sync.string());
    // Setting a folder writes a snapshot file into it at once, which load_sync_snapshot then reads
    // back as the saved workspace.
    EXPECT_EQ(answer("set_sync_folder", "{\"folder\":" + sync_json + "}"), "null");
    EXPECT_TRUE(fs::exists(sync / kSnapshotFileName));
    EXPECT_TRUE(answer("get_sync_state").starts_with("{\"folder\":" + sync_json + ",\"lastSeen\":"));
    EXPECT_EQ(answer("load_sync_snapshot"), serialize_app_data(workspace()));
    // A missing folder key switches sync off, as null does.
    EXPECT_EQ(answer("set_sync_folder", "{}"), "null");
    EXPECT_EQ(answer("load_sync_snapshot"), "error: Sync is not set up.");
}

#ifdef TICKWELL_INVOKE_TOOL
// The command-line tool: $XDG_DATA_HOME picks the data folder; replies on
// standard output, errors with a non-zero exit.
TEST_F(DispatcherTest, InvokeToolRunsOneCommand) {
    // Runs the tool through the shell with XDG_DATA_HOME set to this test's folder, captures
    // standard output and standard error together, and stores the exit code.
    auto run_tool = [&](const std::string& arguments, int& status) {
        const std::string command = "XDG_DATA_HOME='" + base_.string() + "' " TICKWELL_INVOKE_TOOL " " + arguments +
                                    " 2>&1";
        std::string out;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        // Reads until fread returns 0, at the end of the output.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        status = WEXITSTATUS(::pclose(pipe));
        return out;
    };
    int status = -1;
    const std::string data = serialize_app_data(workspace());
    // The single-quoted argument passes through the shell as one word; the serialized test data
    // holds no single quote.
    EXPECT_EQ(run_tool("save_data '{\"data\":" + data + "}'", status), "null\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run_tool("load_data", status), data + "\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stored(), data);
    // Without argument text, save_data is refused as with an empty object, and the message goes to
    // the captured output with a non-zero exit.
    EXPECT_EQ(run_tool("save_data", status),
              "invalid args `data` for command `save_data`: command save_data missing required key data\n");
    EXPECT_NE(status, 0);
    // An unknown name is reported by the tool itself, not as invalid arguments.
    EXPECT_EQ(run_tool("Load_data", status), "Command Load_data not found\n");
    EXPECT_NE(status, 0);
}
#endif

}  // namespace
}  // namespace tickwell
