# Helpers of the screen tests: a test main that runs Qt offscreen, waiting for a
# condition with a deadline, pressing keys as a cashier, and saving a widget's
# picture for a person to look at. Every screen test folder includes this file
# first (the test folders are added in name order), so it defines things once.
include_guard(GLOBAL)

set(_screensupport_dir "${CMAKE_CURRENT_LIST_DIR}")
add_library(screensupport STATIC
  "${_screensupport_dir}/screen_main.cpp" "${_screensupport_dir}/wait.cpp"
  "${_screensupport_dir}/picture.cpp" "${_screensupport_dir}/keys.cpp")
target_link_libraries(screensupport PUBLIC caisse_options testsupport Qt6::Widgets Qt6::Test GTest::gtest)
target_include_directories(screensupport PUBLIC "${_screensupport_dir}/..")
# Pictures go under the build folder, never into the sources.
target_compile_definitions(screensupport PRIVATE CAISSE_SCREEN_PICTURES_DIR="${CMAKE_BINARY_DIR}/screen-pictures")
set(CAISSE_SCREEN_LSAN_SUPP "${_screensupport_dir}/lsan.supp" CACHE INTERNAL "")

# caisse_screen_test(<name> SOURCES ... [DEPS ...]): a GoogleTest binary of widget
# tests, run offscreen with no sound device.
function(caisse_screen_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE caisse_options screensupport ${ARG_DEPS} GTest::gtest GTest::gmock)
  set(env "QT_QPA_PLATFORM=offscreen" "SDL_AUDIODRIVER=dummy" "LSAN_OPTIONS=suppressions=${CAISSE_SCREEN_LSAN_SUPP}")
  caisse_precompile(${name} TEST)
  caisse_discover_tests(${name} "${env}")
endfunction()

# The script driver, built once for every driven program (an object library, so
# that its start-up hook is linked in although nothing calls it).
add_library(program_driver OBJECT "${_screensupport_dir}/program_driver.cpp")
target_link_libraries(program_driver PRIVATE caisse_options natif network widgets Qt6::Widgets Qt6::Test)

# caisse_driven_program(<name> [SOURCES ...] [DEPS ...]): the till program with
# the script driver of program_driver.cpp linked in, for the tests that run it
# as a process; SOURCES and DEPS add to it (printers writing to files, say).
function(caisse_driven_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${PROJECT_SOURCE_DIR}/app/main.cpp $<TARGET_OBJECTS:program_driver> ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE caisse_options natif application updater network store metier cfg beep
    widgets PkgConfig::gflags Qt6::Test ${ARG_DEPS})
endfunction()

# The till program as the process tests run it (start-up, basket road, moving the
# data folder, the whole shop): one build for all of them, at build/tests/.
caisse_driven_program(caisse_driven)
set_target_properties(caisse_driven PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests")
