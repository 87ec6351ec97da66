# QUILL_SANITIZE: a comma-separated list of sanitizers for our own targets,
# e.g. -DQUILL_SANITIZE=address,undefined. Empty (the default) leaves the
# build exactly as it is. The libraries we link are Debian's prebuilt ones,
# so directory-wide options reach only code compiled here.
set(QUILL_SANITIZE "" CACHE STRING "Sanitizers for our targets (e.g. address,undefined); empty for none")

if(QUILL_SANITIZE)
  set(_quill_san_flags -fsanitize=${QUILL_SANITIZE} -fno-omit-frame-pointer)
  # A sanitizer report that only prints would scroll past in a passing test
  # run; stopping at the first one makes ctest fail where the fault is.
  if(QUILL_SANITIZE MATCHES "undefined")
    list(APPEND _quill_san_flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_quill_san_flags})
  add_link_options(${_quill_san_flags})
  message(STATUS "Quillmoor: sanitizers ${QUILL_SANITIZE}")

  # ctest reads this before it starts any test, so every test (and the real
  # program a test starts) runs with these options unless the caller's
  # environment already names its own. The leak suppressions cover only
  # leaks inside system libraries (Qt, fontconfig, drivers), never ours.
  set(QUILL_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/cmake/lsan.supp)
  file(WRITE ${CMAKE_BINARY_DIR}/quill_sanitize_env.cmake
"if(NOT DEFINED ENV{ASAN_OPTIONS})
  set(ENV{ASAN_OPTIONS} \"detect_leaks=1\")
endif()
if(NOT DEFINED ENV{UBSAN_OPTIONS})
  set(ENV{UBSAN_OPTIONS} \"print_stacktrace=1:halt_on_error=1\")
endif()
if(NOT DEFINED ENV{LSAN_OPTIONS})
  set(ENV{LSAN_OPTIONS} \"suppressions=${QUILL_LSAN_SUPPRESSIONS}:print_suppressions=0\")
endif()
")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_BINARY_DIR}/quill_sanitize_env.cmake)
endif()
