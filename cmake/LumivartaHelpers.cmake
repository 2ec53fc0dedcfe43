# Shared build settings for every Lumivarta target.

include(GNUInstallDirs)
# Where the gateway and preview libraries are installed: a private folder that
# the programs find through their $ORIGIN run path, never the linker's search
# path. On Debian it is the multiarch one (lib/x86_64-linux-gnu/lumivarta),
# which is also where the package's checker expects private libraries.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(LV_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/lumivarta)
else()
  set(LV_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/lumivarta)
endif()

function(lv_warnings target)
  if(MSVC)
    # /utf-8: the sources are UTF-8 whatever the system's code page.
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
    if(LV_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
  endif()
  if(LV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# lv_library(NAME SOURCES ... DEPS ...): a module library whose public headers
# live in <module>/include.
function(lv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  lv_warnings(${name})
endfunction()

# lv_test(NAME SOURCES ... DEPS ...): a GoogleTest executable registered with CTest.
function(lv_test name)
  if(NOT LV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    LV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    LV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  lv_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
