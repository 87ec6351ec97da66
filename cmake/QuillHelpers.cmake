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

# Units whose text names each file by its path from the unit, not from the
# root of the file system. CMake writes its own units with absolute
# includes, so a unit's text differs in every checkout and ccache's direct
# mode misses in every other clone (it then preprocesses every unit to find
# the entry). These units take the same files in the same order and
# batches as CMake's would: C++ sources of the target in its order, less
# those compiled alone (SKIP_UNITY_BUILD_INCLUSION, generated, or with
# options of their own).
function(quill_relocatable_units_of target)
  get_target_property(unity ${target} UNITY_BUILD)
  get_target_property(type ${target} TYPE)
  if(NOT unity OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(sourceDir ${target} SOURCE_DIR)
  get_target_property(binaryDir ${target} BINARY_DIR)
  get_target_property(batch ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT batch)
    set(batch 8)
  endif()
  # Where CMake would write its own, line for line as it would: the
  # preprocessed text is then CMake's own to the byte.
  set(unitDir ${binaryDir}/CMakeFiles/${target}.dir/Unity)
  # A file is named from the checkout's root where that is on the target's
  # include path (the project's libraries put it there): the preprocessed
  # unit is then the very text CMake's own unit gives, and the cache's
  # entries of either serve the other. Elsewhere it is named from the unit.
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(includes ${target} INCLUDE_DIRECTORIES)
  set(fromRoot FALSE)
  if(includes AND PROJECT_SOURCE_DIR IN_LIST includes)
    set(fromRoot TRUE)
  endif()
  foreach(link IN LISTS links)
    if(link MATCHES "^quill_" AND NOT link STREQUAL "quill_warnings")
      set(fromRoot TRUE)
    endif()
  endforeach()
  set(units)
  set(kept)
  set(text "")
  set(count 0)
  set(index 0)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cxx|cc)$")
      list(APPEND kept ${source})
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${sourceDir})
    set(alone FALSE)
    foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED HEADER_FILE_ONLY)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(alone TRUE)
      endif()
    endforeach()
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(alone TRUE)
      endif()
    endforeach()
    if(alone)
      list(APPEND kept ${path})
      continue()
    endif()
    if(fromRoot)
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    else()
      file(RELATIVE_PATH relative ${unitDir} ${path})
    endif()
    string(APPEND text "#include \"${relative}\"\n\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL batch)
      file(CONFIGURE OUTPUT ${unitDir}/unity_${index}_cxx.cxx CONTENT "/* generated by the project's build */\n\n${text}" @ONLY)
      list(APPEND units ${unitDir}/unity_${index}_cxx.cxx)
      math(EXPR index "${index} + 1")
      set(text "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    file(CONFIGURE OUTPUT ${unitDir}/unity_${index}_cxx.cxx CONTENT "/* generated by the project's build */\n\n${text}" @ONLY)
    list(APPEND units ${unitDir}/unity_${index}_cxx.cxx)
  endif()
  # The files a unit holds leave this target's list only: another target
  # that lists one of them still compiles it.
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF SOURCES "${kept};${units}")
endfunction()

# Every target of a folder and the folders below it.
function(quill_relocatable_units dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    quill_relocatable_units_of(${target})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    quill_relocatable_units(${subdir})
  endforeach()
endfunction()
