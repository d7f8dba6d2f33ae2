# House rules for every deliverable: one shared library from src/*.cpp with its
# public headers under include/, and one test executable from tests/*.cpp.
#
#   vexo_deliverable(NAME
#     [DEPS targets...]         public link dependencies
#     [PRIVATE_DEPS targets...] private link dependencies
#     [TEST_DEPS targets...]    extra dependencies of the test executable
#     [SUBDIR dir]              take src/<dir>/*.cpp and tests/<dir>/*.cpp instead,
#                               for a second target in the same deliverable folder
#     [INCLUDE_DIR dir]         public headers under <dir> instead of include/, for
#                               a second target whose headers the first must not offer
#     [SOURCES files...]        sources in place of the src/*.cpp glob
#     [TEST_SOURCES files...])  tests in place of the tests/*.cpp glob

set(VEXO_WARNINGS -Wall -Wextra -Werror)
# GCC 12 at -O3 reports a false overlap in std::string's operator+ (GCC bug
# 105329) and a false "maybe uninitialized" inside std::optional (GCC bug
# 80635); they stay warnings there rather than failing the release build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VEXO_WARNINGS -Wno-error=restrict -Wno-error=maybe-uninitialized)
endif()
set(VEXO_FAKE_TOOLS_DIR ${CMAKE_BINARY_DIR}/fake_tools)
# A decimal-comma locale of the build's own, for the tests that prove number
# reading ignores the locale; every test finds it through VEXO_TEST_LOCALES,
# under ctest as under tools/test. Debian's locales package holds its source.
set(VEXO_TEST_LOCALES ${CMAKE_BINARY_DIR}/locales)
if(VEXO_TESTS AND NOT WIN32 AND NOT EXISTS ${VEXO_TEST_LOCALES}/de_DE.UTF-8)
  find_program(VEXO_LOCALEDEF localedef)
  if(VEXO_LOCALEDEF)
    file(MAKE_DIRECTORY ${VEXO_TEST_LOCALES})
    # It warns (and exits 1) on the source's own style; the locale is made all the same.
    execute_process(COMMAND ${VEXO_LOCALEDEF} -i de_DE -f UTF-8 ${VEXO_TEST_LOCALES}/de_DE.UTF-8
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
# A test program that switches to that locale finds it run outside ctest too.
function(vexo_test_locales target)
  if(NOT WIN32)
    target_compile_definitions(${target} PRIVATE VEXO_TEST_LOCALES_DIR="${VEXO_TEST_LOCALES}")
  endif()
endfunction()
if(WIN32)
  include(VexoWindows)
  vexo_windows_runtime()
endif()

function(vexo_warnings target)
  target_compile_options(${target} PRIVATE ${VEXO_WARNINGS})
endfunction()

function(vexo_deliverable name)
  cmake_parse_arguments(A "" "SUBDIR;INCLUDE_DIR" "DEPS;PRIVATE_DEPS;TEST_DEPS;SOURCES;TEST_SOURCES" ${ARGN})
  set(sub "")
  if(A_SUBDIR)
    set(sub "/${A_SUBDIR}")
  endif()
  set(include_dir ${CMAKE_CURRENT_SOURCE_DIR}/include)
  if(A_INCLUDE_DIR)
    set(include_dir ${CMAKE_CURRENT_SOURCE_DIR}/${A_INCLUDE_DIR})
  endif()
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src${sub}/*.cpp)
  endif()
  if(srcs)
    add_library(${name} SHARED ${srcs})
    target_include_directories(${name} PUBLIC ${include_dir})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    vexo_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_dir})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()

  if(NOT VEXO_TESTS)
    return()
  endif()
  if(A_TEST_SOURCES)
    set(tests ${A_TEST_SOURCES})
  else()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests${sub}/*.cpp)
  endif()
  if(tests)
    vexo_test_executable(${name}_tests SOURCES ${tests} DEPS ${name} ${A_TEST_DEPS})
  endif()
endfunction()

function(vexo_test_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} testing testing_own_home GTest::gmock_main)
  vexo_warnings(${name})
  # tools/windows runs each test executable once under Wine, from this list.
  set_property(GLOBAL APPEND PROPERTY VEXO_TEST_EXECUTABLES
               "${name}|$<TARGET_FILE:${name}>|${CMAKE_CURRENT_BINARY_DIR}|QT_QPA_PLATFORM=offscreen")
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    # One value per property: the discovered tests' properties are a flat list.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION
               "VEXO_TEST_LOCALES=set:${VEXO_TEST_LOCALES}")
endfunction()

# A small command-line program that tests install in place of an outside tool
# (adb, an emulator manager). Built into one folder the tests find at run time.
# Linked against the standard library only: a simulated device starts one per
# command, and loading the project's libraries cost each start ~170 ms.
function(vexo_fake_tool name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VEXO_FAKE_TOOLS_DIR})
  vexo_warnings(${name})
  # No DLL to find beside the copies tests install.
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  endif()
  if(TARGET testing)
    add_dependencies(testing_fake_tools ${name})
  endif()
endfunction()

# Sources built only for Windows. They are also listed, on every platform, in
# win32_sources.txt of the build folder, so tools/wincheck checks them with
# their target's flags where no Windows compiler builds them.
function(vexo_windows_sources target)
  foreach(src ${ARGN})
    get_filename_component(abs ${src} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY VEXO_WIN32_SOURCES "${target}|${abs}")
  endforeach()
  if(WIN32)
    target_sources(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Sources built everywhere but on Windows (POSIX calls); tools/wincheck leaves
# them out, as the Windows build does.
function(vexo_posix_sources target)
  foreach(src ${ARGN})
    get_filename_component(abs ${src} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY VEXO_POSIX_SOURCES "${abs}")
  endforeach()
  if(NOT WIN32)
    target_sources(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Test sources that need POSIX (fork, signals, shell scripts), brought in by a
# glob: tools/wincheck leaves them out, and the Windows build does not compile
# them (tools/windows.d/not_on_wine.txt says why each is missing there).
function(vexo_posix_test_sources)
  foreach(src ${ARGN})
    get_filename_component(abs ${src} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY VEXO_POSIX_SOURCES "${abs}")
  endforeach()
  if(WIN32)
    set_source_files_properties(${ARGN} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
endfunction()

function(vexo_write_windows_sources)
  get_property(listed GLOBAL PROPERTY VEXO_WIN32_SOURCES)
  string(REPLACE ";" "\n" text "${listed}")
  file(WRITE ${CMAKE_BINARY_DIR}/win32_sources.txt "${text}\n")
  get_property(posix GLOBAL PROPERTY VEXO_POSIX_SOURCES)
  string(REPLACE ";" "\n" text "${posix}")
  file(WRITE ${CMAKE_BINARY_DIR}/posix_sources.txt "${text}\n")
  get_property(tests GLOBAL PROPERTY VEXO_TEST_EXECUTABLES)
  string(REPLACE ";" "\n" text "${tests}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test_executables.txt CONTENT "${text}\n")
endfunction()
