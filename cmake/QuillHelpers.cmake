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
