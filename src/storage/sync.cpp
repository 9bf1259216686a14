/*
 * Keeps a JSON snapshot of the workspace in a user-chosen folder and tracks it through two
 * settings: the folder itself and the savedAt stamp this device last wrote, matched or loaded.
 * write_sync_snapshot compares the folder's snapshot with the fresh workspace by projects and
 * tasks only, and copies a newer foreign snapshot into a backup before overwriting it.
 * set_sync_folder writes that snapshot before it stores the folder and the workspace digest.
 * load_sync_snapshot backs up the stored workspace and then replaces it with the snapshot.
 * get_sync_state gathers the settings and the snapshot's metadata, and serialize_sync_state turns
 * them into the reply JSON.
 */
#include "storage/sync.hpp"

#include <map>
#include <string_view>
#include <system_error>

#include <simdjson.h>

#include "base/atomic_file.hpp"
#include "base/json_writer.hpp"
#include "base/utf8.hpp"
#include "storage/backups.hpp"
#include "storage/database.hpp"
#include "storage/decimal.hpp"
#include "storage/file_io.hpp"
#include "storage/json_read.hpp"
#include "storage/json_value.hpp"
#include "storage/load_save.hpp"
#include "storage/workspace_digest.hpp"
#include "storage/workspace_tables.hpp"

namespace tickwell {

namespace fs = std::filesystem;

namespace {

// An empty value means sync is off; set_sync_folder writes "" to switch it off, and every reader
// here treats "" as unset.
constexpr const char* kSyncFolderKey = "sync_folder";
constexpr const char* kSyncLastSeenKey = "sync_last_seen";

// A missing or unparseable setting gives 0, so any positive stamp in the folder counts as newer
// than it.
std::uint64_t last_seen_setting(const AppHandle& app) {
    const auto text = get_setting(app, kSyncLastSeenKey);
    if (!text) return 0;
    return parse_unsigned_decimal(*text).value_or(0);
}

// The value is checked as UTF-8 before it is written into the snapshot's JSON; an unset or invalid
// one falls through to the next name.
std::string device_name(const AppHandle& app) {
    for (const char* name : {"COMPUTERNAME", "HOSTNAME"}) {
        if (auto value = app.env(name); value && is_valid_utf8(*value)) return *value;
    }
    return "another device";
}

// The last member named `key` (a parsed object may repeat a key; the later one counts).
std::optional<simdjson::dom::element> member(simdjson::dom::element value, std::string_view key) {
    simdjson::dom::object object;
    // A root that is not an object has no members.
    if (value.get(object) != simdjson::SUCCESS) return std::nullopt;
    std::optional<simdjson::dom::element> found;
    for (auto field : object) {
        if (field.key == key) found = field.value;
    }
    return found;
}

// Whether the top-level `savedAt` token of `text` is written without a sign;
// the parsed value alone cannot tell -0 from 0.
bool saved_at_token_unsigned(const std::string& text) {
    simdjson::ondemand::parser parser;
    simdjson::padded_string padded(text);
    simdjson::ondemand::document doc;
    if (parser.iterate(padded).get(doc) != simdjson::SUCCESS) return false;
    simdjson::ondemand::object object;
    if (doc.get_object().get(object) != simdjson::SUCCESS) return false;
    bool is_unsigned = false;
    // Every savedAt is visited so that the last one decides, as in member().
    for (auto field : object) {
        std::string_view key;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS) return false;
        if (key != "savedAt") continue;
        std::string_view token = field.value().raw_json_token();
        // For example, the token "-0" gives false and "0" gives true.
        is_unsigned = !token.empty() && token.front() != '-';
    }
    return is_unsigned;
}

// A plain whole number that fits in 64 bits: no sign, fraction or exponent.
std::optional<std::uint64_t> usable_stamp(simdjson::dom::element root, const std::string& text) {
    // simdjson parses a fraction or an exponent as DOUBLE, which falls to the default case.
    const auto saved_at = member(root, "savedAt");
    if (!saved_at) return std::nullopt;
    switch (saved_at->type()) {
        case simdjson::dom::element_type::UINT64:
            return saved_at->get_uint64().value();
        case simdjson::dom::element_type::INT64: {
            const std::int64_t value = saved_at->get_int64().value();
            if (value < 0) return std::nullopt;
            // A zero is checked against the text again, so "-0" is refused while "0" stays usable.
            if (value == 0 && !saved_at_token_unsigned(text)) return std::nullopt;
            return static_cast<std::uint64_t>(value);
        }
        default:
            return std::nullopt;
    }
}

// JSON value equality: same types, equal members and elements; an integer
// never equals a fraction.
bool json_equal(simdjson::dom::element a, const JsonValue& b) {
    using Type = simdjson::dom::element_type;
    // A DOUBLE on the parsed side matches nothing, so a member holding a fraction never counts as
    // equal.
    switch (a.type()) {
        case Type::NULL_VALUE:
            return b.is_null();
        case Type::BOOL:
            return b.is_bool() && a.get_bool().value() == b.as_bool();
        case Type::INT64:
            return b.is_integer() && a.get_int64().value() == b.as_integer();
        case Type::UINT64:
            // The sign check comes before the cast: without it, b = -1 would cast to 2^64-1 and
            // could match a huge unsigned value.
            return b.is_integer() && b.as_integer() >= 0 &&
                   a.get_uint64().value() == static_cast<std::uint64_t>(b.as_integer());
        case Type::DOUBLE:
            return false;
        case Type::STRING:
            return b.is_string() && a.get_string().value() == b.as_string();
        case Type::ARRAY: {
            if (!b.is_array()) return false;
            const auto& elements = b.as_array();
            simdjson::dom::array array = a.get_array().value();
            if (array.size() != elements.size()) return false;
            std::size_t i = 0;
            for (auto element : array) {
                if (!json_equal(element, elements[i++])) return false;
            }
            return true;
        }
        case Type::OBJECT: {
            if (!b.is_object()) return false;
            std::map<std::string_view, simdjson::dom::element> members;
            const simdjson::dom::object object = a.get_object().value();
            // Repeated keys collapse so that the last one wins. For example, {"a":1,"a":2} has one
            // member and equals {"a":2}.
            for (auto field : object) members.insert_or_assign(field.key, field.value);
            const auto& expected = b.as_object();
            if (members.size() != expected.size()) return false;
            for (const auto& [key, value] : expected) {
                const auto it = members.find(key);
                if (it == members.end() || !json_equal(it->second, value)) return false;
            }
            return true;
        }
    }
    return false;
}

// Both have no such member, or both have equal ones.
bool member_matches(simdjson::dom::element existing, const JsonValue& fresh, std::string_view key) {
    const auto old_member = member(existing, key);
    const JsonValue* new_member = fresh.find(key);
    // A member missing on both sides counts as a match, but missing on one side only does not.
    if (!old_member || new_member == nullptr) return !old_member && new_member == nullptr;
    return json_equal(*old_member, *new_member);
}

}  // namespace

std::optional<fs::path> sync_folder_setting(const Connection& db) {
    auto folder = get_setting(db, kSyncFolderKey);
    if (!folder || folder->empty()) return std::nullopt;
    return fs::path(*folder);
}

Result<void> write_sync_snapshot(const AppHandle& app, const fs::path& folder, const AppData& data, bool changed) {
    std::error_code ec;
    // The error_code overload reports a permission or I/O failure as "not found" instead of
    // throwing.
    if (!fs::is_directory(folder, ec)) return Error{"That folder could not be found."};

    JsonValue snapshot = app_data_to_json_value(data);
    const fs::path path = folder / kSnapshotFileName;

    // A missing or unreadable file skips straight to the write below.
    if (auto existing_text = read_utf8_file(path)) {
        simdjson::dom::parser parser;
        simdjson::dom::element existing;
        // A file that does not parse is overwritten without a backup, and only when `changed` is
        // true.
        if (parser.parse(*existing_text).get(existing) == simdjson::SUCCESS) {
            const auto stamp = usable_stamp(existing, *existing_text);
            // Notes, savedAt and device are not compared, so a snapshot that differs only in its
            // notes counts as settled.
            if (member_matches(existing, snapshot, "projects") && member_matches(existing, snapshot, "tasks")) {
                // A failure to store the stamp is ignored; the snapshot is still settled.
                if (stamp) (void)set_setting(app, kSyncLastSeenKey, std::to_string(*stamp));
                return success();
            }
            if (!changed) return success();
            // Another machine wrote this snapshot after this one last saw the
            // folder: keep its workspace in a backup before overwriting it.
            if (stamp && *stamp > last_seen_setting(app)) {
                if (auto remote = read_app_data_json(*existing_text)) {
                    if (auto kept = write_backup(app, *remote); !kept) return kept;
                }
            }
        }
    }
    // With no prior snapshot to compare, an unchanged save writes nothing.
    if (!changed) return success();

    const std::uint64_t now = unix_now_secs(app);
    // savedAt and device are added only after the comparison above, so they never take part in
    // matching.
    snapshot.insert("savedAt", JsonValue(static_cast<std::int64_t>(now)));
    snapshot.insert("device", JsonValue(device_name(app)));
    if (auto written = write_file_atomically(path, to_pretty_json(snapshot)); !written)
        return Error{"Could not write the snapshot: " + written.message()};
    (void)set_setting(app, kSyncLastSeenKey, std::to_string(now));
    return success();
}

// A missing file or one that does not parse gives both fields empty; device is kept only when it
// is a JSON string.
SnapshotMeta read_snapshot_meta(const fs::path& path) {
    SnapshotMeta meta;
    auto text = read_utf8_file(path);
    if (!text) return meta;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(*text).get(root) != simdjson::SUCCESS) return meta;
    meta.saved_at = usable_stamp(root, *text);
    if (const auto device = member(root, "device"); device && device->is_string()) {
        meta.device = std::string(device->get_string().value());
    }
    return meta;
}

SyncState get_sync_state(const AppHandle& app) {
    SyncState state;
    if (const auto folder = get_setting(app, kSyncFolderKey); folder && !folder->empty()) {
        state.folder = *folder;
        const SnapshotMeta meta = read_snapshot_meta(fs::path(*folder) / kSnapshotFileName);
        state.remote_saved_at = meta.saved_at;
        state.remote_device = meta.device;
    }
    // The last-seen stamp is reported even when sync is off.
    state.last_seen = last_seen_setting(app);
    return state;
}

Result<void> set_sync_folder(const AppHandle& app, const std::optional<std::string>& folder) {
    // Switching off touches only the folder setting; the last-seen stamp and the folder's file
    // stay.
    if (!folder || folder->empty()) return set_setting(app, kSyncFolderKey, "");
    std::error_code ec;
    if (!fs::is_directory(*folder, ec)) return Error{"That folder could not be found."};
    auto db = open_database(app);
    if (!db) return db.error();
    auto data = read_all_data(*db);
    if (!data) return data.error();
    // Sync goes on only once the folder holds this workspace: a folder where
    // nothing can be written would otherwise look like working sync.
    if (auto written = write_sync_snapshot(app, *folder, *data, true); !written) return written;
    // The folder is stored only after the snapshot succeeded, so a refused folder changes no
    // setting.
    if (auto stored = set_setting(*db, kSyncFolderKey, *folder); !stored) return stored;
    // The stored workspace is settled in the folder: saving it unchanged leaves the snapshot alone.
    (void)set_setting(*db, kWorkspaceDigestKey, workspace_digest(*data));
    return success();
}

Result<AppData> load_sync_snapshot(const AppHandle& app) {
    const auto folder = get_setting(app, kSyncFolderKey);
    if (!folder || folder->empty()) return Error{"Sync is not set up."};
    const fs::path path = fs::path(*folder) / kSnapshotFileName;
    auto text = read_utf8_file(path);
    if (!text) return Error{"Could not read the snapshot: " + text.message()};
    auto snapshot = read_app_data_json(*text);
    if (!snapshot) return Error{"That snapshot file isn't readable."};
    auto db = open_database(app);
    if (!db) return db.error();
    auto current = read_all_data(*db);
    if (!current) return current.error();
    // The backup comes first, so a failure from here on leaves the old workspace kept;
    // replace_all_data also drops the stored digest.
    if (auto backed_up = write_backup(app, *current); !backed_up) return backed_up.error();
    if (auto replaced = replace_all_data(*db, *snapshot); !replaced) return replaced.error();
    // The snapshot's metadata is read again; without a usable stamp, the current time is taken as
    // last seen.
    const std::uint64_t seen = read_snapshot_meta(path).saved_at.value_or(unix_now_secs(app));
    if (auto stored = set_setting(app, kSyncLastSeenKey, std::to_string(seen)); !stored) return stored.error();
    // The workspace is read back from the database, so the reply shows what was actually stored.
    return read_all_data(*db);
}

std::string serialize_sync_state(const SyncState& state) {
    // Strings go through append_json_string and numbers are written bare. With sync off and
    // nothing seen, the result is
    // {"folder":null,"lastSeen":0,"remoteSavedAt":null,"remoteDevice":null}.
    std::string out = "{\"folder\":";
    if (state.folder) append_json_string(out, *state.folder);
    else out += "null";
    out += ",\"lastSeen\":" + std::to_string(state.last_seen);
    out += ",\"remoteSavedAt\":";
    out += state.remote_saved_at ? std::to_string(*state.remote_saved_at) : "null";
    out += ",\"remoteDevice\":";
    if (state.remote_device) append_json_string(out, *state.remote_device);
    else out += "null";
    out += "}";
    return out;
}

}  // namespace tickwell
