# What the web build takes from the machine: nlohmann/json's headers (header-only) from Debian, and
# no thread library (the page has one thread). Included by the top-level CMakeLists under emcmake.
find_path(POPSHEET_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# Only that folder, not the machine's whole include directory.
file(COPY "${POPSHEET_JSON_INCLUDE}/nlohmann" DESTINATION "${CMAKE_BINARY_DIR}/web-include")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${CMAKE_BINARY_DIR}/web-include"
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_BINARY_DIR}/web-include")
add_library(Threads::Threads INTERFACE IMPORTED)
