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
endfunction()

# caisse_test(<name> SOURCES ... [DEPS ...] [ENV ...]): one GoogleTest binary.
function(caisse_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE caisse_options testsupport ${ARG_DEPS} GTest::gtest GTest::gmock
    GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${ARG_ENV}")
endfunction()
