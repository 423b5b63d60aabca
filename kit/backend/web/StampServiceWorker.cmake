# Stamps the service worker with the build: its cache's name (the version and a hash of the files
# it keeps, so a new build's worker replaces the old cache and the page picks the new files up) and
# the SHA-256 of each file of the site it keeps, which it checks before keeping or serving one.
# settings.json is the self-hoster's to edit: the worker only checks that it is a JSON object. The
# precompressed copies (.br) are the host's business: the browser takes them as the files themselves.
file(GLOB_RECURSE files RELATIVE "${SITE}" "${SITE}/*")
list(REMOVE_ITEM files sw.js)
list(FILTER files EXCLUDE REGEX "\\.br$")
list(SORT files)
set(all "")
set(map "")
foreach(f IN LISTS files)
  file(SHA256 "${SITE}/${f}" h)
  string(APPEND all "${h}")
  if(f STREQUAL "settings.json")
    set(h "json")
  endif()
  if(map)
    string(APPEND map ",\n  ")
  endif()
  string(APPEND map "\"${f}\": \"${h}\"")
endforeach()
string(SHA256 build "${all}")
string(SUBSTRING "${build}" 0 16 build)
file(READ "${SITE}/sw.js" sw)
string(REPLACE "@POPSHEET_BUILD@" "${VERSION}-${build}" sw "${sw}")
string(REPLACE "@POPSHEET_FILES@" "{\n  ${map}\n}" sw "${sw}")
file(WRITE "${SITE}/sw.js" "${sw}")
