// The workspace readers: text form and parsed-value forms, on a table of
// inputs that each hold one fault (or none).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "storage/json_read.hpp"

namespace tickwell {
namespace {

// One valid record of each kind in object form. The project lacks notes and the task lacks
// completedAt, so reading them exercises the defaults.
const std::string kProject = R"({"id":"p1","name":"Home","description":"","color":"#fff","createdAt":"t0"})";
const std::string kTask =
    R"({"id":"t1","projectId":"p1","title":"Buy","note":"","dueDate":"","priority":"low","completed":false,"createdAt":"t0"})";
const std::string kNote = R"({"id":"n1","projectId":"p1","title":"","body":"# Hi","createdAt":"t0","updatedAt":"t1"})";

std::string workspace(const std::string& projects, const std::string& tasks) {
    // An empty argument gives an empty list. This two-argument form leaves out the notes key
    // entirely.
    return R"({"projects":[)" + projects + R"(],"tasks":[)" + tasks + "]}";
}
std::string workspace(const std::string& projects, const std::string& tasks, const std::string& notes) {
    return R"({"projects":[)" + projects + R"(],"tasks":[)" + tasks + R"(],"notes":[)" + notes + "]}";
}

// The reader a command argument goes through: parsed by the shell, then object or array form.
Result<AppData> read_parsed(std::string_view text) {
    // Parses with simdjson, then reads an object root through read_app_data_value and an array
    // root through read_app_data_array_value. Any other root is an invalid_type error for struct
    // AppData. Text simdjson rejects never reaches storage, which is why cases with unparsable
    // text set parsed_applies to false.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return Error{"unparsable test input"};
    if (root.is_object()) return read_app_data_value(root.get_object().value_unsafe());
    if (root.is_array()) return read_app_data_array_value(root.get_array().value_unsafe());
    return Error{invalid_type_message(root, "struct AppData"), ErrorKind::invalid_type};
}

// Expected gives the error kind plus a fragment of the message. An empty part matches any message,
// since find("") returns 0.
struct Expected {
    ErrorKind kind;
    std::string part;  // the part of the sentence this system supplies; empty for none
};

// Holds separate outcomes for the two readers because they can disagree. A ten-element task array
// is a syntax error for the text reader but an invalid_length error for the parsed reader.
struct Case {
    const char* name;
    std::string text;
    std::optional<Expected> text_reader;    // empty: reads cleanly
    std::optional<Expected> parsed_reader;  // empty: reads cleanly
    bool parsed_applies = true;             // false where the shell could not hand the input over
};

// Both readers expect the same outcome, and the parsed reader is run.
Case same(const char* name, std::string text, std::optional<Expected> expected) {
    return {name, std::move(text), expected, expected};
}

// Wraps the elements in brackets to make one task in array form inside the tasks list;
// project_array does the same for projects.
std::string task_array(const std::string& elements) { return workspace("", "[" + elements + "]"); }
std::string project_array(const std::string& elements) { return workspace("[" + elements + "]", ""); }

// The nine task positions follow Task's field order, ending with completed, createdAt and
// completedAt. The six project positions follow Project's order, with notes fourth and color
// fifth.
const std::string kTaskElements = R"("t1","p1","Buy","","","low",false,"t0",null)";
const std::string kProjectElements = R"("p1","Home","","","#fff","t0")";

std::vector<Case> cases() {
    using K = ErrorKind;
    const Expected task_length_8{K::invalid_length, "invalid length 8, expected struct Task with 9 elements"};
    // Each name states the input's single fault, or several where noted. A record's positional
    // form must have exactly its length, and the case names give the lengths each reader reports.
    // Cases the parsed reader cannot receive, such as repeated keys kept by the text reader or
    // text simdjson rejects, run only the text reader.
    return {
        same("task without completedAt", workspace(kProject, kTask), std::nullopt),
        same("project without notes", workspace(kProject, ""), std::nullopt),
        same("notes list absent", workspace("", ""), std::nullopt),
        same("odd priority and due date",
             workspace("", R"({"id":"t","projectId":"p","title":"","note":"","dueDate":"next week","priority":"urgent","completed":true,"createdAt":""})"),
             std::nullopt),
        same("project notes null", workspace(R"({"id":"p","name":"","description":"","notes":null,"color":"","createdAt":""})", ""),
             Expected{K::invalid_type, "expected a string"}),
        same("workspace notes null", R"({"projects":[],"tasks":[],"notes":null})", Expected{K::invalid_type, "expected a list"}),
        same("projects an object", R"({"projects":{},"tasks":[]})", Expected{K::invalid_type, "expected a list"}),
        same("completed 1", workspace("", R"({"completed":1})"), Expected{K::invalid_type, "integer `1`, expected a boolean"}),
        same("completed 0", workspace("", R"({"completed":0})"), Expected{K::invalid_type, "expected a boolean"}),
        same("completed a string", workspace("", R"({"completed":"true"})"), Expected{K::invalid_type, "expected a boolean"}),
        same("completedAt a number", workspace("", R"({"completedAt":5})"), Expected{K::invalid_type, "expected a string"}),
        same("key in another case",
             workspace("", R"({"id":"t","ProjectId":"p","title":"","note":"","dueDate":"","priority":"","completed":true,"createdAt":""})"),
             Expected{K::missing_field, "`projectId`"}),
        same("missing keys reported in declaration order", workspace("", R"({"title":"x"})"), Expected{K::missing_field, "`id`"}),
        same("missing projects", R"({"tasks":[]})", Expected{K::missing_field, "`projects`"}),
        same("missing tasks", R"({"projects":[]})", Expected{K::missing_field, "`tasks`"}),
        same("missing note field", workspace("", "", R"({"id":"n","projectId":"p","title":"","body":"","createdAt":""})"),
             Expected{K::missing_field, "`updatedAt`"}),
        same("unknown keys at every level",
             R"({"savedAt":1734350000,"device":"laptop","projects":[{"id":"p1","name":"Home","description":"","color":"#fff","createdAt":"t0","x":{"deep":[1,{"a":null}]}}],"tasks":[],"extra":[[[]]]})",
             std::nullopt),
        same("task array of nine", task_array(kTaskElements), std::nullopt),
        same("task array of eight", task_array(R"("t1","p1","Buy","","","low",false,"t0")"), task_length_8),
        {"task array of ten", task_array(kTaskElements + ",null"), Expected{K::syntax, ""},
         Expected{K::invalid_length, "invalid length 10, expected struct Task with 9 elements"}},
        same("task array position 6 not a boolean", task_array(R"("t1","p1","Buy","","","low","no","t0",null)"),
             Expected{K::invalid_type, "expected a boolean"}),
        same("project array of six", project_array(kProjectElements), std::nullopt),
        same("project array of five", project_array(R"("p","n","d","","#fff")"),
             Expected{K::invalid_length, "invalid length 5, expected struct Project with 6 elements"}),
        same("project array of four", project_array(R"("p","n","d","")"),
             Expected{K::invalid_length, "invalid length 4, expected struct Project with 6 elements"}),
        same("project array of three reports four", project_array(R"("p","n","d")"),
             Expected{K::invalid_length, "invalid length 4, expected struct Project with 6 elements"}),
        same("project array of two", project_array(R"("p","n")"),
             Expected{K::invalid_length, "invalid length 2, expected struct Project with 6 elements"}),
        same("project array empty", project_array(""),
             Expected{K::invalid_length, "invalid length 0, expected struct Project with 6 elements"}),
        same("workspace array of two", "[[],[]]", std::nullopt),
        same("workspace array of one", "[[]]", Expected{K::invalid_length, "invalid length 1, expected struct AppData with 3 elements"}),
        {"workspace array of four", "[[],[],[],[]]", Expected{K::syntax, ""},
         Expected{K::invalid_length, "invalid length 4, expected struct AppData with 3 elements"}},
        same("mixed forms in one list", workspace(kProject + ",[" + kProjectElements + "]", "[" + kTaskElements + "]," + kTask),
             std::nullopt),
        same("note element a string", workspace("", "", R"("n1")"), Expected{K::invalid_type, "expected struct Note"}),
        same("note element null", workspace("", "", "null"), Expected{K::invalid_type, "null, expected struct Note"}),
        same("task element a number", workspace("", "7"), Expected{K::invalid_type, "expected struct Task"}),
        same("project element a boolean", workspace("true", ""), Expected{K::invalid_type, "expected struct Project"}),
        same("workspace a string", R"("x")", Expected{K::invalid_type, "expected struct AppData"}),
        same("workspace null", "null", Expected{K::invalid_type, "null, expected struct AppData"}),
        // Several faults: the text reader reports the first in the text, the parsed
        // reader the first in byte-wise key order ("id" < "title").
        {"two type faults", workspace("", R"({"title":2,"id":1})"), Expected{K::invalid_type, "integer `2`"},
         Expected{K::invalid_type, "integer `1`"}},
        {"faults in two lists", R"({"projects":[1],"tasks":[],"notes":[2]})", Expected{K::invalid_type, "struct Project"},
         Expected{K::invalid_type, "struct Note"}},
        same("type fault before missing keys", workspace("", R"({"title":2})"), Expected{K::invalid_type, "expected a string"}),
        {"repeated key", workspace("", R"({"id":"a","id":"b"})"), Expected{K::duplicate_field, "`id`"}, std::nullopt, false},
        same("key written with an escape", workspace(R"({"\u0069d":"p","name":"","description":"","color":"","createdAt":""})", ""),
             std::nullopt),
        {"key repeated through an escape", workspace("", R"({"id":"a","\u0069d":"b"})"), Expected{ErrorKind::duplicate_field, "`id`"},
         std::nullopt, false},
        same("repeated unknown key", R"({"x":1,"x":2,"projects":[],"tasks":[]})", std::nullopt),
        {"surrounding whitespace", " \t\r\n" + workspace("", "") + "\n\t ", std::nullopt, std::nullopt},
        {"trailing text", workspace("", "") + " x", Expected{K::syntax, ""}, std::nullopt, false},
        {"second value", workspace("", "") + workspace("", ""), Expected{K::syntax, ""}, std::nullopt, false},
        {"byte-order mark", "\xEF\xBB\xBF" + workspace("", ""), Expected{K::syntax, ""}, std::nullopt, false},
        {"form feed is not whitespace", "\f" + workspace("", ""), Expected{K::syntax, ""}, std::nullopt, false},
        {"empty text", "", Expected{K::syntax, ""}, std::nullopt, false},
        {"bad literal under an unknown key", R"({"x":tru,"projects":[],"tasks":[]})", Expected{K::syntax, ""}, std::nullopt, false},
        {"invalid UTF-8 in a title", workspace("", R"({"title":")" + std::string("\xC3\x28") + R"("})"), Expected{K::syntax, ""},
         std::nullopt, false},
        {"unclosed object", R"({"projects":[],"tasks":[])", Expected{K::syntax, ""}, std::nullopt, false},
    };
}

void expect_outcome(const Result<AppData>& result, const std::optional<Expected>& expected, const std::string& reader) {
    // With no expected error, the reader must succeed, and its message is shown if it does not.
    if (!expected) {
        EXPECT_TRUE(result.ok()) << reader << ": " << result.message();
        return;
    }
    // ASSERT_FALSE returns from this helper only, so the loop in CaseTable still goes on to the
    // next case.
    ASSERT_FALSE(result.ok()) << reader << " accepted it";
    EXPECT_EQ(result.error().kind, expected->kind) << reader << ": " << result.message();
    EXPECT_NE(result.message().find(expected->part), std::string::npos) << reader << ": " << result.message();
}

TEST(JsonRead, CaseTable) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        expect_outcome(read_app_data_json(c.text), c.text_reader, "text reader");
        // The parsed reader runs only where the input could be parsed first.
        if (c.parsed_applies) expect_outcome(read_parsed(c.text), c.parsed_reader, "parsed reader");
    }
}

TEST(JsonRead, DefaultsOfAbsentKeys) {
    // Both readers run the same checks on the same input.
    for (auto read : {&read_app_data_json, &read_parsed}) {
        const Result<AppData> data = read(workspace(kProject, kTask));
        ASSERT_TRUE(data.ok()) << data.message();
        EXPECT_TRUE(data->notes.empty());
        ASSERT_EQ(data->projects.size(), 1u);
        // An absent project notes key reads as empty text, and the absent notes list reads as an
        // empty list.
        EXPECT_EQ(data->projects[0], (Project{"p1", "Home", "", "", "#fff", "t0"}));
        ASSERT_EQ(data->tasks.size(), 1u);
        // An absent completedAt reads as nullopt.
        EXPECT_EQ(data->tasks[0], (Task{"t1", "p1", "Buy", "", "", "low", false, "t0", std::nullopt}));
    }
}

TEST(JsonRead, ArrayAndObjectFormsReadAlike) {
    const std::string objects = workspace(kProject, kTask, kNote);
    // The array form is a workspace array of three lists of positional records, matching the
    // object form field for field.
    const std::string arrays = R"([[["p1","Home","","","#fff","t0"]],[["t1","p1","Buy","","","low",false,"t0",null]],)"
                               R"([["n1","p1","","# Hi","t0","t1"]]])";
    const Result<AppData> a = read_app_data_json(objects);
    const Result<AppData> b = read_app_data_json(arrays);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->notes.at(0), (Note{"n1", "p1", "", "# Hi", "t0", "t1"}));
    // The parsed reader, given the array root, yields the same data.
    EXPECT_EQ(*read_parsed(arrays), *a);
}

TEST(JsonRead, CompletedAtNullOrText) {
    const Result<AppData> data = read_app_data_json(workspace(
        "", R"(["a","p","","","","",true,"t0","t9"],["b","p","","","","",false,"t0",null])"));
    ASSERT_TRUE(data.ok()) << data.message();
    EXPECT_EQ(data->tasks[0].completed_at, std::optional<std::string>("t9"));
    EXPECT_TRUE(data->tasks[0].completed);
    EXPECT_EQ(data->tasks[1].completed_at, std::nullopt);
}

TEST(JsonRead, StringsAreUnescapedExactly) {
    const Result<AppData> data = read_app_data_json(
        workspace(R"({"id":"p\/1","name":"Caf\u00e9 \"x\"\t\u0001","description":"日本語 🚀","color":"","createdAt":""})", ""));
    ASSERT_TRUE(data.ok()) << data.message();
    EXPECT_EQ(data->projects[0].id, "p/1");
    EXPECT_EQ(data->projects[0].name, "Café \"x\"\t\x01");
    EXPECT_EQ(data->projects[0].description, "日本語 🚀");
}

TEST(JsonRead, ParsedObjectHoldingAKeyTwiceTakesTheLater) {
    // The shell's parser keeps both members; a parsed object stands for one value per key.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    ASSERT_EQ(parser.parse(std::string(R"({"projects":[1],"projects":[],"tasks":[]})")).get(root), simdjson::SUCCESS);
    // simdjson's DOM keeps both members. Success here shows that the earlier "projects":[1], which
    // would be a type fault, is not the one read.
    const Result<AppData> data = read_app_data_value(root.get_object().value_unsafe());
    EXPECT_TRUE(data.ok()) << data.message();
}

TEST(JsonRead, RecordAndListReaders) {
    EXPECT_EQ(read_task_json(kTask)->id, "t1");
    EXPECT_EQ(read_project_json("[" + kProjectElements + "]")->name, "Home");
    EXPECT_EQ(read_note_json(kNote)->body, "# Hi");
    EXPECT_EQ(read_task_list_json("[" + kTask + "," + kTask + "]")->size(), 2u);
    EXPECT_EQ(read_note_list_json("[]")->size(), 0u);
    // List readers report a non-array as "invalid type: object, expected a list".
    EXPECT_EQ(read_project_list_json("{}").message(), "invalid type: object, expected a list");
    EXPECT_EQ(read_task_json("[]").message(), "invalid length 0, expected struct Task with 9 elements");

    simdjson::dom::parser parser;
    simdjson::dom::element root;
    ASSERT_EQ(parser.parse(std::string("[" + kProject + "," + kTask + "]")).get(root), simdjson::SUCCESS);
    const auto array = root.get_array().value_unsafe();
    EXPECT_EQ(read_project_value(array.at(0).get_object().value_unsafe())->id, "p1");
    EXPECT_EQ(read_task_value(array.at(1).get_object().value_unsafe())->title, "Buy");
    // The list reader reads element 0, a project object, as a task. That object has id but no
    // projectId, so the first missing field in declaration order is projectId.
    EXPECT_EQ(read_task_list_value(array).message(), "missing field `projectId`");
}

TEST(JsonRead, SentencesOfEachKind) {
    // Found values are described by kind: integer, floating point, string or null.
    EXPECT_EQ(read_app_data_json(workspace("", R"({"completed":1})")).message(),
              "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(read_app_data_json(workspace("", R"({"id":"x","id":"y"})")).message(), "duplicate field `id`");
    EXPECT_EQ(read_app_data_json(workspace("", "", "null")).message(), "invalid type: null, expected struct Note");
    // Although title is present, id comes first in declaration order and is reported.
    EXPECT_EQ(read_app_data_json(workspace("", R"({"title":"a b"})")).message(), "missing field `id`");
    EXPECT_EQ(read_app_data_json(workspace("", R"({"id":1.5})")).message(),
              "invalid type: floating point `1.5`, expected a string");
    EXPECT_EQ(read_app_data_json(workspace("", R"({"id":"x","completed":"yes"})")).message(),
              "invalid type: string \"yes\", expected a boolean");
}

TEST(JsonRead, KeyMatchingIsExact) {
    EXPECT_EQ(match_task_field("projectId"), TaskField::project_id);
    EXPECT_EQ(match_task_field("ProjectId"), std::nullopt);
    // Matching is exact, so a different case or a snake_case spelling does not match.
    EXPECT_EQ(match_task_field("project_id"), std::nullopt);
    EXPECT_EQ(match_project_field("notes"), ProjectField::notes);
    EXPECT_EQ(match_note_field("updatedAt"), NoteField::updated_at);
    EXPECT_EQ(match_app_data_field("notes"), AppDataField::notes);
    // A six-byte name ending in a NUL does not match "notes". The whole view's length is compared,
    // not a NUL-terminated prefix.
    EXPECT_EQ(match_app_data_field(std::string_view("notes\0", 6)), std::nullopt);
}

}  // namespace
}  // namespace tickwell
