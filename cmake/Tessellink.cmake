# Project-wide build rules: warnings, sanitizers, and the application-folder files, in the build
# and installed.

include(GNUInstallDirs)
# The installed application folder, relative to the prefix: the program finds the merge script,
# the joiner, the samples and its pictures beside itself, as in the build's bin folder. On
# Linux it lies below lib, and bin holds links to the two programs; on Windows the prefix
# itself is the application folder.
if(WIN32)
    set(default_app_dir .)
else()
    set(default_app_dir lib/tessellink)
endif()
set(TESSELLINK_INSTALL_APPDIR ${default_app_dir} CACHE STRING
    "Installed application folder, relative to the installation prefix")

if(TESSELLINK_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Our own targets build warning-free; Qt's generated code is compiled with the same flags.
function(tessellink_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                           -Wnon-virtual-dtor -Wcast-align -Wformat=2)
    if(TESSELLINK_DEVELOPER)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Makes TARGET's folder includable, as "<folder>/name.h", by TARGET and by what links it, and by
# nothing else: the folder is linked into an include root of TARGET's own in the build tree. An
# include that runs up the layers, to a library the includer does not link, then fails to
# compile. With the whole source tree as everyone's include root it would compile unnoticed.
function(tessellink_include_root target)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC RESULT failure)
    if(failure)
        message(FATAL_ERROR "Cannot link ${folder} into ${root} (${failure}); the build "
                            "needs symbolic links in its build folder.")
    endif()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()

# Copies FILE into the application folder as DEST (a path relative to that folder), and
# installs it there unless NO_INSTALL is given. configure_file re-copies whenever the source
# changes and keeps its permissions, so scripts stay runnable.
function(tessellink_app_file file dest)
    cmake_parse_arguments(PARSE_ARGV 2 arg NO_INSTALL "" "")
    configure_file(${file} ${TESSELLINK_APP_DIR}/${dest} COPYONLY)
    if(arg_NO_INSTALL)
        return()
    endif()
    cmake_path(GET dest PARENT_PATH subfolder)
    cmake_path(GET dest FILENAME name)
    set(kind FILES)
    if(name MATCHES "\\.(sh|bat)$")
        set(kind PROGRAMS)
    endif()
    install(${kind} ${file} DESTINATION ${TESSELLINK_INSTALL_APPDIR}/${subfolder} RENAME ${name})
endfunction()

# Installs a program of the application folder. An installation that strips its programs (the
# packages' do) also takes out the compiler's name and the notes, as Debian's own packages do:
# nothing reads them.
function(tessellink_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${TESSELLINK_INSTALL_APPDIR})
    set(folder "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TESSELLINK_INSTALL_APPDIR}")
    set(installed "${folder}/$<TARGET_FILE_NAME:${target}>")
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \"${installed}\" COMMAND_ERROR_IS_FATAL ANY)
endif()")
endfunction()

# Installs FILE into DESTINATION compressed, as Debian keeps man pages and changelogs. gzip -n
# leaves the file's name and time out, so the same text always gives the same bytes.
function(tessellink_install_gzipped file destination)
    find_program(TESSELLINK_GZIP gzip REQUIRED)
    cmake_path(GET file FILENAME name)
    set(packed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    execute_process(COMMAND ${TESSELLINK_GZIP} -9 -n -c ${file} OUTPUT_FILE ${packed}
                    COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    install(FILES ${packed} DESTINATION ${destination})
endfunction()

# Test programs stay out of the application folder, which holds what ships.
set(TESSELLINK_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests/bin)

# Registers a Qt Test executable that runs offscreen with a private settings store.
function(tessellink_qt_test name)
    add_executable(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TESSELLINK_TEST_BIN_DIR})
    target_link_libraries(${name} PRIVATE Qt6::Test tessellink_testsupport)
    tessellink_warnings(${name})
    if(CMAKE_CROSSCOMPILING)
        # Wine passes on no QT_* variable, so the platform is named on the command line, where
        # only tests with a GUI application take it.
        set(platform -platform offscreen)
        foreach(source ${ARGN})
            file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${source} text)
            if(text MATCHES "QTEST_GUILESS_MAIN")
                set(platform)
            endif()
        endforeach()
        add_test(NAME ${name} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/run_under_wine.sh
                                      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>
                                      ${platform})
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${name}")
    if(WIN32)
        # The registry is one store for every test program of a user.
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK settings_store)
    endif()
endfunction()

# Registers a GoogleTest executable; each case becomes its own ctest test.
include(GoogleTest)
function(tessellink_gtest name)
    add_executable(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TESSELLINK_TEST_BIN_DIR})
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    tessellink_warnings(${name})
    if(CMAKE_CROSSCOMPILING)
        # Each start under the emulator costs a second: one run for all cases.
        add_test(NAME ${name} COMMAND ${name})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${name}")
    endif()
endfunction()
