# Names the service worker's cache after the build: a hash of the files it keeps, so a new build's
# worker replaces the old cache and the page picks the new files up.
set(files index.html popsheet.js popsheet.wasm popsheet.data settings.json manifest.webmanifest)
set(all "")
foreach(f IN LISTS files)
  file(SHA256 "${SITE}/${f}" h)
  string(APPEND all "${h}")
endforeach()
string(SHA256 build "${all}")
string(SUBSTRING "${build}" 0 16 build)
file(READ "${SITE}/sw.js" sw)
string(REPLACE "@POPSHEET_BUILD@" "${VERSION}-${build}" sw "${sw}")
file(WRITE "${SITE}/sw.js" "${sw}")
