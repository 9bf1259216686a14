// The workspace's written forms, on the one JSON writer of base/.
#pragma once

#include <string>

#include "storage/records.hpp"

namespace tickwell {

// The export/backup form: every key of every record, in declaration order.
std::string app_data_to_pretty_json(const AppData& data);
// The same members and values with no whitespace between tokens.
std::string serialize_app_data(const AppData& data);

}  // namespace tickwell
