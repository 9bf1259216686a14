// Storage: everything the command dispatcher needs, in one include.
//
// Command-level entry points (each opens its own connection and closes it):
//
//   load_data(app, initial_data)   -> Result<AppData>     reply: serialize_app_data
//   save_data(app, data)           -> Result<void>        reply: null
//   export_backup(app, path)       -> Result<void>        reply: null
//   import_backup(app, path)       -> Result<AppData>     reply: serialize_app_data
//   backups_directory(app)         -> Result<std::string> reply: the path as a JSON string
//   get_sync_state(app)            -> SyncState           reply: serialize_sync_state (never fails)
//   set_sync_folder(app, folder)   -> Result<void>        reply: null
//   load_sync_snapshot(app)        -> Result<AppData>     reply: serialize_app_data
//   get_setting(app, key)          -> std::optional<std::string> (never fails)
//   set_setting(app, key, value)   -> Result<void>
//
// A failed Result carries the user-facing sentence in error().message; the
// dispatcher sends it back as the error text unchanged.
#pragma once

#include "storage/app_handle.hpp"
#include "storage/backups.hpp"
#include "storage/database.hpp"
#include "storage/export_import.hpp"
#include "storage/load_save.hpp"
#include "storage/records.hpp"
#include "base/result.hpp"
#include "storage/sync.hpp"
#include "storage/workspace_tables.hpp"
