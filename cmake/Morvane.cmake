# Shared build conventions: every library gathers the sources of its folders, builds as a unity
# build with precompiled Qt headers, and its tests gather tests/**/*.cpp into one GoogleTest program.

set(MORVANE_PCH_HEADERS
  <QString> <QByteArray> <QVariant> <QList> <QHash> <QMap> <QPointF> <QRectF> <QSizeF>
  <QTransform> <QColor> <QDateTime> <QDebug>
  <algorithm> <cmath> <cstdint> <functional> <memory> <optional> <stdexcept> <utility> <vector>)

# morvane_glob_sources(<out-var> <dir>...) collects .cpp/.h below each dir, skipping tests/.
function(morvane_glob_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(FILTER found EXCLUDE REGEX "/tests/")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(morvane_library_conventions target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
  target_precompile_headers(${target} PRIVATE ${MORVANE_PCH_HEADERS})
  # A library's calls to its own functions bind inside it when it is linked, not at every start:
  # without this the loader looks up thousands of vtable and call slots by name before main runs.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    target_link_options(${target} PRIVATE "LINKER:-Bsymbolic-functions")
    # Bound inside the library at link time, a function cannot be replaced from outside it, so the
    # compiler may assume so too: it then inlines a library's small helpers into their callers
    # within a file, where it otherwise calls each of them, on every lookup of a document's keys.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-semantic-interposition>)
  endif()
endfunction()

# morvane_library_soname(<out-var> <library-file>) sets out-var to the name the library's
# interface version goes by (its soname, "libbz2.so.1.0"), for code that opens the library itself
# when it is first needed rather than linking it.
function(morvane_library_soname out library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT dump MATCHES "SONAME +([^\n]+)")
    message(FATAL_ERROR "No soname found in ${library}")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" soname)
  set(${out} ${soname} PARENT_SCOPE)
endfunction()

# morvane_add_tests(<name> LIBS <libs>...) builds tests/**/*.cpp of the current folder into one
# program, registered test by test with CTest.
function(morvane_add_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  # Fixtures under tests/data may be sources of their own (plug-in modules the tests load).
  list(FILTER test_sources EXCLUDE REGEX "/tests/data/")
  add_executable(${name} ${test_sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} MorvaneTestSupport GTest::gtest GTest::gmock)
  # Tests sit in subfolders that mirror the library; their shared support stays at tests/.
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    MORVANE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    MORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_precompile_headers(${name} PRIVATE ${MORVANE_PCH_HEADERS} <gtest/gtest.h>)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# morvane_check_headers(<library> <dir>...) adds <library>Headers, which compiles every header
# below the dirs (tests/ aside) alone, each in a translation unit of its own, so that a header
# that leans on what its includer happened to include first fails the build. It takes the
# library's include paths and definitions, compiles without optimisation or sanitizers (only
# that it compiles matters), and is built with the library's tests.
function(morvane_check_headers library)
  set(headers)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(FILTER found EXCLUDE REGEX "(^|/)tests/")
    list(APPEND headers ${found})
  endforeach()
  set(units)
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER "${header}" unit)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/HeaderCheck/${unit}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "#include \"${header}\"\n")
    list(APPEND units ${file})
  endforeach()
  add_library(${library}Headers OBJECT ${units})
  target_include_directories(${library}Headers PRIVATE
    $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${library}Headers PRIVATE
    $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
  target_link_libraries(${library}Headers PRIVATE ${library})
  target_compile_options(${library}Headers PRIVATE -O0 -g0 -fno-sanitize=all)
  set_target_properties(${library}Headers PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
endfunction()

# Installs a program, library, module or helper, and builds it where the installation puts it,
# relative to the build tree, with the search path it is installed with: the library folder,
# relative to its own (an install under any prefix starts without the loader's cache or path), or
# none for a module or helper that links none of the project's libraries (STANDALONE), so the
# loader looks for its system libraries nowhere else first.
# A build-only search path would be linked with room for the installed one to be written over it
# at install time, and the loader reads that room as empty entries: the current folder, searched
# before every other for each library the binary needs, so a library left in the folder a user
# starts it from would be loaded in place of ours.
function(morvane_install target)
  cmake_parse_arguments(arg "STANDALONE" "DESTINATION" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(arg_DESTINATION)
    set(destination ${arg_DESTINATION})
  elseif(type STREQUAL "EXECUTABLE")
    set(destination ${CMAKE_INSTALL_BINDIR})
  else()
    set(destination ${CMAKE_INSTALL_LIBDIR})
  endif()
  set(search_path)
  if(NOT arg_STANDALONE)
    file(RELATIVE_PATH to_library ${CMAKE_INSTALL_PREFIX}/${destination} ${CMAKE_INSTALL_FULL_LIBDIR})
    set(search_path "$ORIGIN")
    if(to_library)
      set(search_path "$ORIGIN/${to_library}")
    endif()
  endif()
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${destination}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${destination}
    INSTALL_RPATH "${search_path}"
    BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS ${target} RUNTIME DESTINATION ${destination} LIBRARY DESTINATION ${destination})
  set_property(GLOBAL APPEND PROPERTY MORVANE_INSTALLED_TARGETS ${target})
endfunction()
