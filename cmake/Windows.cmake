# The Windows build, cross-compiled with MinGW-w64 against a Qt built for it.

enable_language(RC)

# Two ways to install the application folder, which scripts/windows packs: the zip unpacks it
# as it is (install components "application" and "portable"), and the installer puts it into
# Program Files or the user's programs folder ("application" and "installation").
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME application)

# Debian ships GoogleTest for the host only, as sources too: the test programs build them with
# our compiler.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# CLI11 is headers only, but its package points at /usr/include, which also holds the host's C
# library. Only CLI11's own folder is offered to the compiler.
find_path(TESSELLINK_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
set(cli11_headers ${CMAKE_BINARY_DIR}/cli11-include)
file(COPY ${TESSELLINK_CLI11_INCLUDE}/CLI DESTINATION ${cli11_headers})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${cli11_headers})

# The test programs run under wine; ctest puts it before each of them.
find_program(TESSELLINK_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSELLINK_WINE})

# What the application folder needs beside the programs: the compiler's runtime, Qt's
# libraries and the plugins that draw the window, its style and the icons. Nothing else goes
# there, so the folder is what a user unpacks. The compiler's runtime comes with the symbols a
# debugger wants, which only make it large (libstdc++ is 23 MB with them, 2 MB without): it is
# stripped on the way.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${found}")
        message(FATAL_ERROR "The compiler's ${runtime} was not found")
    endif()
    set(stripped ${CMAKE_BINARY_DIR}/runtime/${runtime})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/runtime)
    execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${stripped} ${found}
                    COMMAND_ERROR_IS_FATAL ANY)
    tessellink_app_file(${stripped} ${runtime})
endforeach()
foreach(module Core Gui Widgets)
    get_target_property(library Qt6::${module} IMPORTED_LOCATION_RELEASE)
    tessellink_app_file(${library} Qt6${module}.dll)
endforeach()
get_filename_component(qt_root ${Qt6_DIR}/../../.. ABSOLUTE)
foreach(plugin platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll)
    tessellink_app_file(${qt_root}/plugins/${plugin} ${plugin})
endforeach()

# The licences: Tessellink's own, and those of the libraries the package carries besides. Their
# texts are the ones of the Debian packages the build takes those libraries or their sources
# from: Qt's from qt6-base, the source of the Qt this build links.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${TESSELLINK_INSTALL_APPDIR}
        RENAME LICENSE.txt)
set(licences ${TESSELLINK_INSTALL_APPDIR}/licences)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/licences.txt DESTINATION ${licences}
        RENAME README.txt)
set(names LGPL-3.txt Qt.txt GCC-runtime.txt MinGW-w64.txt CLI11.txt)
set(texts common-licenses/LGPL-3 doc/qt6-base-dev-tools/copyright doc/gcc-mingw-w64-base/copyright
          doc/mingw-w64-common/copyright doc/libcli11-dev/copyright)
foreach(name text IN ZIP_LISTS names texts)
    if(NOT EXISTS /usr/share/${text})
        message(FATAL_ERROR "/usr/share/${text} was not found: scripts/windows installs it")
    endif()
    install(FILES /usr/share/${text} DESTINATION ${licences} RENAME ${name})
endforeach()

# The unpacked zip says what it is, how to run it and where it may go.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION ${TESSELLINK_INSTALL_APPDIR}
        COMPONENT portable)

# Gives a Windows program its icon, its version information and its manifest, which asks for
# the common controls 6, the user's rights, Windows 10 and 11, per-monitor DPI awareness and
# long paths. `description` is what Windows shows as the file's description.
function(tessellink_windows_resources target description)
    set(TESSELLINK_RC_NAME ${target})
    set(TESSELLINK_RC_DESCRIPTION ${description})
    set(TESSELLINK_RC_ICON ${PROJECT_SOURCE_DIR}/app/windows/tessellink.ico)
    set(TESSELLINK_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    set(windows ${PROJECT_SOURCE_DIR}/packaging/windows)
    configure_file(${windows}/program.manifest.in ${TESSELLINK_RC_MANIFEST} @ONLY)
    configure_file(${windows}/resources.rc.in ${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
                 ${TESSELLINK_RC_ICON} ${TESSELLINK_RC_MANIFEST})
endfunction()
