# The Windows build, cross-compiled with MinGW-w64 against a Qt built for it.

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
# there, so the folder is what a user unpacks.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${found}")
        message(FATAL_ERROR "The compiler's ${runtime} was not found")
    endif()
    tessellink_app_file(${found} ${runtime})
endforeach()
foreach(module Core Gui Widgets)
    get_target_property(library Qt6::${module} IMPORTED_LOCATION_RELEASE)
    tessellink_app_file(${library} Qt6${module}.dll)
endforeach()
get_filename_component(qt_root ${Qt6_DIR}/../../.. ABSOLUTE)
foreach(plugin platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll)
    tessellink_app_file(${qt_root}/plugins/${plugin} ${plugin})
endforeach()
