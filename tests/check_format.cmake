# Fails when a C++ source of the tree differs from its clang-format form.
# Run by ctest: cmake -DCLANG_FORMAT=... -DSOURCE_DIR=... -P check_format.cmake
# Another major version of clang-format lays out some lines differently, so
# the check wants Debian 12's, version 14.
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format 14 not found (Debian package clang-format)")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --version OUTPUT_VARIABLE version)
if(NOT version MATCHES "version 14\\.")
  message(FATAL_ERROR "the formatting check wants clang-format 14; found: ${version}")
endif()
set(folders about app assets bench cli controls fuzz include liborvanta main_window modules platform thumbnailer tools_common tests)
set(sources)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
  list(APPEND sources ${found})
endforeach()
list(FILTER sources EXCLUDE REGEX "/tests/fixtures/")
list(SORT sources)
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
                WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "these sources differ from their clang-format form (clang-format -i FILE mends them)")
endif()
message(STATUS "${count} sources formatted")
