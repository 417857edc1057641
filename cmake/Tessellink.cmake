# Project-wide build rules: warnings, sanitizers, and the application-folder files.

if(TESSELLINK_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Our own targets build warning-free; Qt's generated code is compiled with the same flags.
function(tessellink_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                           -Wnon-virtual-dtor -Wcast-align -Wformat=2 -Werror)
endfunction()

# Copies FILE into the application folder as DEST (a path relative to that folder).
# configure_file re-copies whenever the source changes.
function(tessellink_app_file file dest)
    configure_file(${file} ${TESSELLINK_APP_DIR}/${dest} COPYONLY)
endfunction()

# Test programs stay out of the application folder, which holds what ships.
set(TESSELLINK_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests/bin)

# Registers a Qt Test executable that runs offscreen with a private settings store.
function(tessellink_qt_test name)
    add_executable(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TESSELLINK_TEST_BIN_DIR})
    target_link_libraries(${name} PRIVATE Qt6::Test tessellink_testsupport)
    tessellink_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${name}")
endfunction()

# Registers a GoogleTest executable; each case becomes its own ctest test.
include(GoogleTest)
function(tessellink_gtest name)
    add_executable(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TESSELLINK_TEST_BIN_DIR})
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    tessellink_warnings(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${name}")
endfunction()
