# Helpers shared by every module and test folder.

# caisse_add_subdirectories(<root>): adds each <root>/<group>/<module> and each
# <root>/<module> that holds a CMakeLists.txt, so a new module needs no edit here.
function(caisse_add_subdirectories root)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${root}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}")
      if(EXISTS "${child}/CMakeLists.txt")
        add_subdirectory("${child}")
      else()
        caisse_add_subdirectories("${child}")
      endif()
    endif()
  endforeach()
endfunction()

# caisse_module(<name> SOURCES ... [DEPS ...]): one static library per module.
function(caisse_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC caisse_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  caisse_optimize_till(${name})
  caisse_precompile(${name})
endfunction()

# caisse_optimize_till(<target>): with CAISSE_OPTIMIZE_TILL, -O2 for the
# target's own files (the till's code), whatever the build type.
function(caisse_optimize_till name)
  if(CAISSE_OPTIMIZE_TILL)
    target_compile_options(${name} PRIVATE -O2)
  endif()
endfunction()

# caisse_test(<name> SOURCES ... [DEPS ...] [ENV ...]): one GoogleTest binary.
function(caisse_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE caisse_options testsupport ${ARG_DEPS} GTest::gtest GTest::gmock
    GTest::gtest_main)
  caisse_precompile(${name} TEST)
  caisse_discover_tests(${name} "${ARG_ENV}")
endfunction()

# caisse_links_qt(<out> <regex> <item>...): TRUE when one of the items, or what
# they link to, is a Qt library whose name (after "Qt6::") matches <regex>.
function(caisse_links_qt out regex)
  set(seen "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "^Qt6::(.*)$")
      if(CMAKE_MATCH_1 MATCHES "^(${regex})$")
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
      continue()
    endif()
    if(item IN_LIST seen OR NOT TARGET "${item}")
      continue()
    endif()
    list(APPEND seen "${item}")
    get_target_property(type "${item}" TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs "${item}" LINK_LIBRARIES)
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endif()
    get_target_property(libs "${item}" INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND todo ${libs})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# caisse_links_widgets(<out> <item>...): TRUE when the items link Qt's widgets or
# its test library (code that runs a Qt platform).
function(caisse_links_widgets out)
  caisse_links_qt(qt "Widgets|Test" ${ARGN})
  set(${out} ${qt} PARENT_SCOPE)
endfunction()

# caisse_precompile(<target> [TEST]): with CAISSE_PCH, precompiles the heavy
# outside headers the target's files include: the test framework for a test,
# Qt's widgets (and its test library) for what links them. A target of one or
# two files would spend more on its precompiled header than it saves.
function(caisse_precompile name)
  if(NOT CAISSE_PCH)
    return()
  endif()
  get_target_property(sources ${name} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 3)
    return()
  endif()
  set(headers "")
  if(ARGN STREQUAL "TEST")
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  caisse_links_qt(widgets "Widgets" ${name})
  if(widgets)
    list(APPEND headers <QApplication> <QWidget> <QLabel> <QPushButton> <QBoxLayout> <QGridLayout> <QDialog>
      <QComboBox> <QLineEdit> <QMenu> <QKeyEvent> <QPointer> <QString> <QFont> <QColor> <QIcon> <QStyle> <QTimer>)
    caisse_links_qt(qttest "Test" ${name})
    if(qttest)
      list(APPEND headers <QTest>)
    endif()
  endif()
  if(headers)
    target_precompile_headers(${name} PRIVATE ${headers})
  endif()
endfunction()

# caisse_discover_tests(<name> <env>): registers the GoogleTest cases of a test
# binary, except, under ThreadSanitizer, a binary that runs a Qt platform.
function(caisse_discover_tests name env)
  if(CAISSE_TSAN)
    caisse_links_widgets(qt ${name})
    if(qt OR env MATCHES "QT_QPA_PLATFORM")
      set_property(GLOBAL APPEND PROPERTY CAISSE_QT_TESTS ${name})
      return()
    endif()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  if(env)
    # gtest_discover_tests hands its properties on as separate words, so that
    # only the first variable of a list would arrive: a file that ctest reads
    # after the discovered tests gives them the whole list.
    set(env_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake")
    file(WRITE "${env_file}"
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==])\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
  endif()
endfunction()

# caisse_exclude_qt_targets(<dir>): leaves every target under <dir> that links
# Qt's widgets, and the tests left unregistered above, out of the default build
# (what needs them still builds them).
function(caisse_exclude_qt_targets dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(qt_tests GLOBAL PROPERTY CAISSE_QT_TESTS)
  foreach(t IN LISTS targets)
    caisse_links_widgets(qt ${t})
    if(qt OR t IN_LIST qt_tests)
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    caisse_exclude_qt_targets("${sub}")
  endforeach()
endfunction()
