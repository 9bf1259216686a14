/*
 * Holds the backup commands: the backups folder path as display text, exporting the stored
 * workspace as pretty JSON, and importing a workspace file. Import parses and checks the whole
 * file before the database is touched. It then writes a safety backup of the current workspace,
 * replaces the stored data, and returns what the database holds afterwards.
 */
#include "storage/export_import.hpp"

#include "base/atomic_file.hpp"
#include "base/utf8.hpp"
#include "storage/backups.hpp"
#include "storage/database.hpp"
#include "storage/file_io.hpp"
#include "storage/json_read.hpp"
#include "storage/json_write.hpp"
#include "storage/workspace_tables.hpp"

namespace tickwell {

Result<std::string> backups_directory(const AppHandle& app) {
    auto folder = backups_dir(app);
    if (!folder) return folder.error();
    std::string text = folder->string();
    if (is_valid_utf8(text)) return text;
    // Bytes that are not UTF-8 are shown as the replacement character.
    std::string shown;
    // The lead byte sets the sequence length: 0xC0 and up means 2 bytes, 0xE0 means 3 and 0xF0
    // means 4. A sequence that runs past the end or fails validation becomes one U+FFFD, and the
    // loop moves on by a single byte. For example, a lone 0xFF gets length 4, fails, and is
    // replaced, while ASCII is copied as is.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        if (lead >= 0x80 && (i + length > text.size() || !is_valid_utf8(std::string_view(text).substr(i, length)))) {
            shown += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        shown.append(text, i, length);
        i += length;
    }
    return shown;
}

Result<void> export_backup(const AppHandle& app, const std::string& path) {
    auto db = open_database(app);
    if (!db) return db.error();
    auto data = read_all_data(*db);
    if (!data) return data.error();
    const std::string text = app_data_to_pretty_json(*data);
    if (auto written = write_file_atomically(path, text); !written) {
        return Error{"Could not write the export file: " + written.message()};
    }
    return success();
}

// Order matters here. A bad file fails before the database is opened, and a failed safety backup
// stops the import before replace_all_data, so the stored workspace changes only after a backup of
// it exists.
Result<AppData> import_backup(const AppHandle& app, const std::string& path) {
    auto text = read_utf8_file(path);
    if (!text) return Error{"Could not read the file: " + text.message()};
    auto imported = read_app_data_json(*text);
    if (!imported) return Error{"That file isn't a valid Tickwell export."};
    auto db = open_database(app);
    if (!db) return db.error();
    auto current = read_all_data(*db);
    if (!current) return current.error();
    if (auto backed_up = write_backup(app, *current); !backed_up) return backed_up.error();
    if (auto replaced = replace_all_data(*db, *imported); !replaced) return replaced.error();
    // Returns the data read back from the database rather than the parsed file.
    return read_all_data(*db);
}

}  // namespace tickwell
