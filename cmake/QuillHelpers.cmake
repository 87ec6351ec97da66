# quill_sim_area(<name> SOURCES ... [DEPS ...])
# One static library per simulation area, linked one way only, gathered by quill_sim.
function(quill_sim_area name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE quill_warnings)
  set(QUILL_SIM_AREAS ${QUILL_SIM_AREAS} ${name} CACHE INTERNAL "")
endfunction()

# quill_test(<name> LABEL <label> SOURCES ... LIBS ...)
# One GoogleTest executable per area, registered with CTest under a label.
function(quill_test name)
  cmake_parse_arguments(A "" "LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main quill_test_seed quill_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${QUILL_OWN_TMPDIR} $<TARGET_FILE:${name}> WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABEL}"
    ENVIRONMENT "QUILL_SOURCE_DIR=${PROJECT_SOURCE_DIR};${A_ENV}")
endfunction()

# quill_build_paths(<target> <name> <value> [<name> <value> ...])
# Paths of this checkout or build folder, handed to a target's code as
# constants of one small generated source (quill::build_paths::<name>)
# instead of definitions: a definition holding an absolute path differs
# between two checkouts, so every unit compiled with it, and every unit
# sharing a precompiled header made with it, would miss the compiler cache
# that a clone in another folder could otherwise reuse. The generated source
# is compiled alone, so only it differs.
function(quill_build_paths target)
  set(body "// Generated for ${target}: the paths of this build.\nnamespace quill::build_paths {\n")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name value)
    string(APPEND body "extern const char* const ${name};\nconst char* const ${name} = \"${value}\";\n")
  endwhile()
  string(APPEND body "}  // namespace quill::build_paths\n")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_build_paths.cpp)
  file(GENERATE OUTPUT ${out} CONTENT "${body}")
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} PROPERTIES GENERATED ON SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
endfunction()
