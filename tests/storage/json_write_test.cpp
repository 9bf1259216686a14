// The pretty and compact writers: exact layout, key order, defaults spelled
// out, escapes, and reading back what they write.
#include <gtest/gtest.h>

#include "base/json_writer.hpp"
#include "storage/json_read.hpp"
#include "storage/json_write.hpp"

namespace tickwell {
namespace {

// The fields follow the JSON key order in the expected text below. The workspace has one project,
// a completed task with a stamp, an open task with nullopt, and a note whose body contains a
// newline.
AppData small_workspace() {
    AppData data;
    data.projects.push_back({"p1", "Home", "Chores", "", "#10b981", "2024-12-16T10:00:00.000Z"});
    data.tasks.push_back({"t1", "p1", "Fix sink", "", "2024-12-20", "high", true, "2024-12-16T10:01:00.000Z",
                          "2024-12-17T09:00:00.000Z"});
    data.tasks.push_back({"t2", "p1", "Call plumber", "n", "", "low", false, "2024-12-16T10:02:00.000Z", std::nullopt});
    data.notes.push_back({"n1", "p1", "", "# Plan\n- [ ] buy", "2024-12-16T10:03:00.000Z", "2024-12-16T10:04:00.000Z"});
    return data;
}

TEST(JsonWrite, EmptyWorkspace) {
    // The record writers keep the fixed top-level order projects, tasks, notes even when every
    // list is empty.
    EXPECT_EQ(app_data_to_pretty_json({}), "{\n  \"projects\": [],\n  \"tasks\": [],\n  \"notes\": []\n}");
    EXPECT_EQ(serialize_app_data({}), R"({"projects":[],"tasks":[],"notes":[]})");
}

TEST(JsonWrite, PrettyLayoutAndKeyOrder) {
    // The whole expected text is compared, so any change in spacing, key order, defaults or
    // escapes fails. An empty note is written as "", and the open task's missing stamp is written
    // as null.
    const char* expected = R"({
  "projects": [
    {
      "id": "p1",
      "name": "Home",
      "description": "Chores",
      "notes": "",
      "color": "#10b981",
      "createdAt": "2024-12-16T10:00:00.000Z"
    }
  ],
  "tasks": [
    {
      "id": "t1",
      "projectId": "p1",
      "title": "Fix sink",
      "note": "",
      "dueDate": "2024-12-20",
      "priority": "high",
      "completed": true,
      "createdAt": "2024-12-16T10:01:00.000Z",
      "completedAt": "2024-12-17T09:00:00.000Z"
    },
    {
      "id": "t2",
      "projectId": "p1",
      "title": "Call plumber",
      "note": "n",
      "dueDate": "",
      "priority": "low",
      "completed": false,
      "createdAt": "2024-12-16T10:02:00.000Z",
      "completedAt": null
    }
  ],
  "notes": [
    {
      "id": "n1",
      "projectId": "p1",
      "title": "",
      "body": "# Plan\n- [ ] buy",
      "createdAt": "2024-12-16T10:03:00.000Z",
      "updatedAt": "2024-12-16T10:04:00.000Z"
    }
  ]
})";
    EXPECT_EQ(app_data_to_pretty_json(small_workspace()), expected);
}

TEST(JsonWrite, CompactHasNoWhitespaceBetweenTokens) {
    const std::string text = serialize_app_data(small_workspace());
    EXPECT_TRUE(text.starts_with(R"({"projects":[{"id":"p1","name":"Home","description":"Chores","notes":"",)"));
    EXPECT_NE(text.find(R"("completed":false,"createdAt":"2024-12-16T10:02:00.000Z","completedAt":null}],"notes":[{)"),
              std::string::npos);
    // Tracks whether the scan is inside a string literal, so that whitespace inside values is
    // allowed. A backslash inside a string skips the next character, so an escaped quote does not
    // end the string.
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (in_string && text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            in_string = !in_string;
        } else if (!in_string) {
            // Outside string literals, no space, tab, CR or LF may appear.
            EXPECT_EQ(std::string(" \t\r\n").find(text[i]), std::string::npos) << "at " << i;
        }
    }
}

TEST(JsonWrite, Escapes) {
    struct {
        std::string text;
        std::string written;
    } const cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x1b[0m", R"("\u001b[0m")"},
        {"a/b\x7f", "\"a/b\x7f\""},
        {"Café 東京 🚀", "\"Café 東京 🚀\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.written);
    }
}

TEST(JsonWrite, ReadBackEqual) {
    AppData data = small_workspace();
    // The title mixes a tab, a raw control byte, a quote, a backslash and non-ASCII text, so the
    // reader must undo every kind of escape.
    data.tasks[1].title = "Tab\there, ctrl \x01, quote \", backslash \\, Zürich 🚀";
    for (const std::string& text : {app_data_to_pretty_json(data), serialize_app_data(data)}) {
        const Result<AppData> back = read_app_data_json(text);
        ASSERT_TRUE(back.ok()) << back.message();
        EXPECT_EQ(*back, data);
    }
    // Confirms the exact escaped form of that title in the pretty output.
    EXPECT_NE(app_data_to_pretty_json(data).find(R"("title": "Tab\there, ctrl \u0001, quote \", backslash \\, Zürich 🚀")"),
              std::string::npos);
}

TEST(JsonWrite, DefaultsReadAreWrittenOut) {
    // The input leaves out the project's "notes", the task's "completedAt" and the top-level
    // "notes" list. The reader must fill in defaults for them.
    const Result<AppData> data = read_app_data_json(
        R"({"projects":[{"id":"p","name":"","description":"","color":"","createdAt":""}],)"
        R"("tasks":[{"id":"t","projectId":"p","title":"","note":"","dueDate":"","priority":"","completed":false,"createdAt":""}]})");
    ASSERT_TRUE(data.ok()) << data.message();
    // The writer spells out every default it read: an empty notes string, a null completedAt and
    // an empty notes array.
    EXPECT_EQ(serialize_app_data(*data),
              R"({"projects":[{"id":"p","name":"","description":"","notes":"","color":"","createdAt":""}],)"
              R"("tasks":[{"id":"t","projectId":"p","title":"","note":"","dueDate":"","priority":"","completed":false,)"
              R"("createdAt":"","completedAt":null}],"notes":[]})");
}

}  // namespace
}  // namespace tickwell
