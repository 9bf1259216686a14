#include "storage/workspace_digest.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tickwell {

namespace {

// Each step is a bijection of the state for a given word (xor, multiplication
// by an odd number, rotation), so two inputs that differ in one word only
// (a changed letter, a ticked task) always end in different states. A few
// cycles per eight bytes: small beside a save.
class Digest {
public:
    void word(std::uint64_t w) { state_ = std::rotl((state_ ^ w) * 0x9e3779b97f4a7c15ULL, 29); }

    // The length first, so that where one text ends and the next begins is part of it.
    void text(std::string_view s) {
        word(s.size());
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            word(w);
        }
        if (i < s.size()) {
            std::uint64_t w = 0;
            std::memcpy(&w, s.data() + i, s.size() - i);
            word(w);
        }
    }

    std::string hex() const {
        static constexpr char digits[] = "0123456789abcdef";
        std::string out(16, '0');
        for (int i = 0; i < 16; ++i) out[15 - i] = digits[(state_ >> (4 * i)) & 0xf];
        return out;
    }

private:
    std::uint64_t state_ = 0x243f6a8885a308d3ULL;
};

}  // namespace

std::string workspace_digest(const AppData& data) {
    Digest d;
    d.word(data.projects.size());
    for (const Project& p : data.projects) {
        for (const std::string* field : {&p.id, &p.name, &p.description, &p.notes, &p.color, &p.created_at})
            d.text(*field);
    }
    d.word(data.tasks.size());
    for (const Task& t : data.tasks) {
        for (const std::string* field : {&t.id, &t.project_id, &t.title, &t.note, &t.due_date, &t.priority})
            d.text(*field);
        d.word(t.completed ? 1 : 0);
        d.text(t.created_at);
        d.word(t.completed_at ? 1 : 0);
        if (t.completed_at) d.text(*t.completed_at);
    }
    d.word(data.notes.size());
    for (const Note& n : data.notes) {
        for (const std::string* field : {&n.id, &n.project_id, &n.title, &n.body, &n.created_at, &n.updated_at})
            d.text(*field);
    }
    return d.hex();
}

}  // namespace tickwell
