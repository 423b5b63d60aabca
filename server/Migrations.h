#pragma once
// The schema's numbered migrations (server/migrations/NNNN_name.sql), compiled into the program.

#include <string_view>
#include <vector>

namespace popsheet::server {

struct Migration {
  int version;
  std::string_view name;
  std::string_view sql;
};

const std::vector<Migration>& migrations();

}  // namespace popsheet::server
