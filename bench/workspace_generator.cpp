/*
 * Builds sample workspaces of projects, tasks and notes that depend only on a size and a seed. A
 * splitmix64 source feeds a Generator that also keeps a millisecond clock: each new id moves the
 * clock forward, and creation times, due dates and later times are read from it, so records made
 * later carry later times. generate_workspace makes all projects, then tasks, then notes, each
 * task and note pointing at a random project; adding, removing or reordering any random draw
 * changes every record after it.
 */
#include "bench/workspace_generator.hpp"

#include <array>
#include <string>

namespace tickwell {

namespace {

// splitmix64: tiny, fast and identical everywhere (no std distributions).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // Steps the counter by a fixed odd constant, then mixes a copy with shifts and multiplies;
    // only the counter carries to the next call, so equal seeds give equal sequences.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Result in [0, n); n must be non-zero.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // Inclusive: between(1, 3) is 1 plus below(3), so 1, 2 or 3.
    std::size_t between(std::size_t low, std::size_t high) { return low + below(high - low + 1); }
    // chance(70) holds for the 70 draws 0 to 69 out of 100.
    bool chance(unsigned percent) { return below(100) < percent; }

    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& items) { return items[below(N)]; }

private:
    std::uint64_t state_;
};

// The non-ASCII words make generated text multi-byte UTF-8, so byte and character lengths differ.
constexpr std::array<std::string_view, 48> kWords{
    "review",  "draft",    "update",   "quarterly", "budget",   "roadmap", "invoice",  "meeting",
    "design",  "release",  "notes",    "customer",  "feedback", "sprint",  "backlog",  "migrate",
    "database", "landing", "page",     "copy",      "schedule", "call",    "with",     "the",
    "team",    "plan",     "launch",   "fix",       "bug",      "in",      "export",   "settings",
    "café",    "résumé",   "Überblick", "naïve",    "façade",   "Zürich",  "東京",     "報告書",
    "señal",   "crème",    "brûlée",   "São Paulo", "Ålesund",  "Øresund", "Kraków",   "🚀"};

constexpr std::array<std::string_view, 12> kProjectNames{
    "Website relaunch", "Home renovation", "Q3 planning", "Thesis", "Garden", "Side project",
    "Tax return",       "Trip to Lisbon",  "Hiring",      "Café menu", "Book club", "Bücherregal"};

constexpr std::array<std::string_view, 8> kColors{"#6366f1", "#0ea5e9", "#10b981", "#f59e0b",
                                                  "#ef4444", "#ec4899", "#8b5cf6", "#64748b"};

constexpr std::array<std::string_view, 3> kPriorities{"low", "medium", "high"};

constexpr std::array<std::string_view, 10> kSentences{
    "Check the numbers against last month before sending anything out.",
    "Ask Maria whether the vendor has confirmed the delivery date.",
    "Keep the first version small; we can polish it after the demo.",
    "The old export still has the wrong column order, see the ticket.",
    "Bring the printed copy to the meeting on Thursday.",
    "Prices in the café changed again — update the sheet.",
    "Waiting for feedback from the design review.",
    "Split this into two tasks if it takes longer than a day.",
    "Don't forget the receipts from the trip to Zürich.",
    "Follow up by mail if there is no answer by Friday."};

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    // Shifts days so years run from March, putting any leap day last. Trace for z = 0: z 719468,
    // era 4, doe 135080, yoe 369, doy 306, mp 10, so d 1, m 1, y 369 + 1600 + 1 = 1970.
    z += 719468;
    // Subtracting 146096 first makes the truncating division round down for negative z.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

void append_padded(std::string& out, unsigned value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
    out += digits;
}

std::string date_text(std::int64_t millis) {
    int y;
    unsigned m, d;
    civil_from_days(millis / 86'400'000, y, m, d);
    std::string out = std::to_string(y);
    out += '-';
    append_padded(out, m, 2);
    out += '-';
    append_padded(out, d, 2);
    return out;
}

// UTC with milliseconds: 86'400'123 gives 1970-01-02T00:00:00.123Z.
std::string iso_time(std::int64_t millis) {
    const std::int64_t in_day = millis % 86'400'000;
    std::string out = date_text(millis);
    out += 'T';
    append_padded(out, static_cast<unsigned>(in_day / 3'600'000), 2);
    out += ':';
    append_padded(out, static_cast<unsigned>(in_day / 60'000 % 60), 2);
    out += ':';
    append_padded(out, static_cast<unsigned>(in_day / 1000 % 60), 2);
    out += '.';
    append_padded(out, static_cast<unsigned>(in_day % 1000), 3);
    out += 'Z';
    return out;
}

// Every method draws from random_, so the order of calls fixes the output for a seed.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : random_(seed) {}

    // Moves the clock 1 to 90,000 ms, so ids grow in their time field; created_at(), called after
    // id() with no clock change between, repeats that time. Shape: kind, dash, clock in ms, dash,
    // six base-36 characters.
    std::string id(std::string_view kind) {
        clock_ += static_cast<std::int64_t>(random_.between(1, 90'000));
        std::string out(kind);
        out += '-';
        out += std::to_string(clock_);
        out += '-';
        constexpr std::string_view base36 = "0123456789abcdefghijklmnopqrstuvwxyz";
        for (int i = 0; i < 6; ++i) out += base36[random_.below(36)];
        return out;
    }

    std::string created_at() { return iso_time(clock_); }
    // At least a minute and up to 250 hours after the clock, without moving it, so completed and
    // updated times follow created_at.
    std::string later_time() { return iso_time(clock_ + static_cast<std::int64_t>(random_.between(60'000, 900'000'000))); }

    // Words until the text is at least `length` bytes.
    std::string phrase(std::size_t length) {
        std::string out;
        // Counts bytes, so a multi-byte word may overshoot; the last word always goes in whole.
        while (out.size() < length) {
            if (!out.empty()) out += ' ';
            out += random_.pick(kWords);
        }
        // Subtracting 32 uppercases an ASCII lowercase first byte; any other first byte, including
        // the start of a multi-byte character, stays.
        out[0] = static_cast<char>(out[0] >= 'a' && out[0] <= 'z' ? out[0] - 32 : out[0]);
        return out;
    }

    std::string sentences(std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            if (i) out += ' ';
            out += random_.pick(kSentences);
        }
        return out;
    }

    // Project 25 gets kProjectNames[1] with suffix 3 (25 / 12 + 1), so names are unique per index.
    Project project(std::size_t index) {
        Project p;
        p.id = id("project");
        p.name = std::string(kProjectNames[index % kProjectNames.size()]);
        if (index >= kProjectNames.size()) {
            p.name += ' ';
            p.name += std::to_string(index / kProjectNames.size() + 1);
        }
        // Each chance() is a draw even when the field ends empty, so the description, notes and
        // colour draws stay in this order.
        p.description = random_.chance(70) ? sentences(1) : "";
        p.notes = random_.chance(10) ? sentences(random_.between(1, 3)) : "";
        p.color = std::string(random_.pick(kColors));
        p.created_at = created_at();
        return p;
    }

    Task task(const std::vector<Project>& projects) {
        Task t;
        t.id = id("task");
        t.project_id = projects[random_.below(projects.size())].id;
        t.title = phrase(random_.between(20, 72));
        t.note = random_.chance(55) ? "" : sentences(random_.between(1, 3));
        // Present in 40% of tasks: a plain date 0 to 59 days after the clock.
        t.due_date = random_.chance(60) ? "" : date_text(clock_ + static_cast<std::int64_t>(random_.below(60)) * 86'400'000);
        t.priority = std::string(random_.pick(kPriorities));
        t.created_at = created_at();
        t.completed = random_.chance(30);
        if (t.completed) t.completed_at = later_time();
        return t;
    }

    // A heading, a paragraph with bold text and a link, a subheading, 2 to 6 list items, an
    // optional numbered list of two sentences and a closing paragraph, separated by blank lines.
    std::string markdown_body() {
        std::string out = "# ";
        out += phrase(random_.between(12, 40));
        out += "\n\n";
        out += sentences(random_.between(1, 3));
        out += " See **";
        out += phrase(8);
        out += "** and [the brief](https://example.com/docs/";
        out += std::to_string(random_.below(1000));
        out += ").\n\n## ";
        out += phrase(random_.between(8, 24));
        out += "\n\n";
        const std::size_t items = random_.between(2, 6);
        for (std::size_t i = 0; i < items; ++i) {
            // The second chance() is drawn only when the first fails: unchecked 50%, checked 25%,
            // plain 25%.
            out += random_.chance(50) ? "- [ ] " : (random_.chance(50) ? "- [x] " : "- ");
            out += phrase(random_.between(10, 50));
            out += '\n';
        }
        if (random_.chance(50)) {
            out += "\n1. ";
            out += sentences(1);
            out += "\n2. ";
            out += sentences(1);
            out += '\n';
        }
        out += '\n';
        out += sentences(random_.between(1, 2));
        return out;
    }

    Note note(const std::vector<Project>& projects) {
        Note n;
        n.id = id("note");
        n.project_id = projects[random_.below(projects.size())].id;
        n.body = random_.chance(5) ? "" : markdown_body();  // the pages derive a note's title from its body
        n.created_at = created_at();
        n.updated_at = later_time();
        return n;
    }

private:
    Random random_;
    std::int64_t clock_ = 1'734'350'000'000;
};

}  // namespace

// Case-sensitive; any other name gives no size.
std::optional<WorkspaceSize> workspace_size_named(std::string_view name) {
    if (name == "S") return kWorkspaceS;
    if (name == "M") return kWorkspaceM;
    if (name == "L") return kWorkspaceL;
    return std::nullopt;
}

AppData generate_workspace(WorkspaceSize size, std::uint64_t seed) {
    Generator gen(seed);
    AppData data;
    data.projects.reserve(size.projects);
    for (std::size_t i = 0; i < size.projects; ++i) data.projects.push_back(gen.project(i));
    // With no projects, tasks and notes are skipped whatever size asks, since choosing their
    // project would call below(0).
    if (data.projects.empty()) return data;
    data.tasks.reserve(size.tasks);
    for (std::size_t i = 0; i < size.tasks; ++i) data.tasks.push_back(gen.task(data.projects));
    data.notes.reserve(size.notes);
    for (std::size_t i = 0; i < size.notes; ++i) data.notes.push_back(gen.note(data.projects));
    return data;
}

}  // namespace tickwell
