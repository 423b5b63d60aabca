# popsheet_rules_version(SOURCE_ROOT OUTPUT): writes OUTPUT, the header with the rules version of
# the sources under SOURCE_ROOT, and reconfigures whenever one of them changes. Shared by the build
# and the standalone fuzz build, so both verify under the same version.
function(popsheet_rules_version root output)
  set(rule_sources
    playfield/SheetRules.h
    playfield/SheetRules.cpp
    kit/foundation/Random.h
    kit/foundation/Random.cpp
    verify/RoundVerifier.cpp)
  set(digests "")
  foreach(source IN LISTS rule_sources)
    file(SHA256 "${root}/${source}" digest)
    string(APPEND digests "${source} ${digest}\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${root}/${source}")
  endforeach()
  string(SHA256 all "${digests}")
  string(SUBSTRING "${all}" 0 16 POPSHEET_RULES_VERSION)
  configure_file("${root}/verify/RulesVersion.h.in" "${output}" @ONLY)
endfunction()
