# Fails, naming them, when a test that ctest knows does not run through the
# wrapper that gives it a temporary folder of its own and checks it empty:
# such a test could leave things in the system's temporary folder unseen.
#
#   cmake -DCTEST=ctest -DBUILD=<build folder> -DWRAPPER=<own-tmpdir> -P own_tmpdir_check.cmake
#   cmake -DLISTING=<ctest's JSON listing> -DWRAPPER=... -P own_tmpdir_check.cmake
if(LISTING)
  file(READ ${LISTING} listing)
else()
  execute_process(COMMAND ${CTEST} --test-dir ${BUILD} --show-only=json-v1
    RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ctest could not list the tests: ${err}")
  endif()
endif()
string(JSON count LENGTH "${listing}" tests)
if(count LESS 2)
  message(FATAL_ERROR "ctest listed ${count} tests in ${BUILD}")
endif()
set(outside)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${listing}" tests ${i} name)
  string(JSON first ERROR_VARIABLE no_command GET "${listing}" tests ${i} command 0)
  if(no_command OR NOT first STREQUAL WRAPPER)
    list(APPEND outside "${name}")
  endif()
endforeach()
if(outside)
  list(JOIN outside "\n  " named)
  message(FATAL_ERROR "these tests do not run through ${WRAPPER} (COMMAND \${QUILL_OWN_TMPDIR} ...):\n  ${named}")
endif()
message(STATUS "all ${count} tests run in a temporary folder of their own")
