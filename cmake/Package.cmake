# The two commands on the PATH, and the Debian package.

# Links, not copies: the program finds its application folder through the link, as the system
# resolves it, and the merge script finds the joiner beside itself.
if(UNIX AND NOT APPLE)
    set(links ${CMAKE_BINARY_DIR}/path-links)
    file(MAKE_DIRECTORY ${links})
    cmake_path(APPEND CMAKE_INSTALL_PREFIX ${CMAKE_INSTALL_BINDIR} OUTPUT_VARIABLE bin_dir)
    cmake_path(APPEND CMAKE_INSTALL_PREFIX ${TESSELLINK_INSTALL_APPDIR} OUTPUT_VARIABLE app_dir)
    file(RELATIVE_PATH app_from_bin ${bin_dir} ${app_dir})
    set(commands tessellink-join)
    if(TESSELLINK_GUI)
        list(APPEND commands tessellink)
    endif()
    foreach(command ${commands})
        file(CREATE_LINK ${app_from_bin}/${command} ${links}/${command} SYMBOLIC)
        install(FILES ${links}/${command} DESTINATION ${CMAKE_INSTALL_BINDIR})
    endforeach()

    # The licence and the history, where Debian keeps them for every package.
    set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tessellink)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${doc_dir})
    tessellink_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${doc_dir})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessellink)
set(CPACK_PACKAGE_VENDOR Marrowind)
set(CPACK_PACKAGE_CONTACT "Tessellink developers <tessellink@marrowind.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lossless FLV video joiner")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessellink joins several FLV video files into one FLV file without\n\
re-encoding. A window builds and orders the list of files; tessellink-join\n\
joins them from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# Depends from the libraries the programs link against (the Qt 6 runtime among them).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs as Debian ships them: without the symbols a debugger wants.
set(CPACK_STRIP_FILES ON)
include(CPack)
