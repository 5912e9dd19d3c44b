# What a Debian or Ubuntu desktop expects beside the program: the icon in the hicolor sizes, the
# AppStream metainfo, the manual page, bash completion; and the package that holds them all
# (`cmake --workflow --preset package`, or scripts/package.sh).
set(VELLORAN_APP_ID invalid.velloran.Velloran)
set(VELLORAN_PACKAGING "${PROJECT_SOURCE_DIR}/packaging")
set(VELLORAN_PACKAGING_OUT "${PROJECT_BINARY_DIR}/packaging")

foreach(size IN ITEMS 16 32 64 128 256)
    install(FILES "${VELLORAN_PACKAGING}/icons/${size}x${size}/velloran.png"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

configure_file("${VELLORAN_PACKAGING}/${VELLORAN_APP_ID}.metainfo.xml.in"
               "${VELLORAN_PACKAGING_OUT}/${VELLORAN_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${VELLORAN_PACKAGING_OUT}/${VELLORAN_APP_ID}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES "${VELLORAN_PACKAGING}/velloran.bash-completion"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME velloran)

# The manual page and the package's changelog, dated by the release, compressed as Debian's
# policy asks (-n: no time stamp, so the same sources give the same bytes).
execute_process(COMMAND date -u -R -d "${VELLORAN_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE VELLORAN_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file("${VELLORAN_PACKAGING}/velloran.1.in" "${VELLORAN_PACKAGING_OUT}/velloran.1" @ONLY)
configure_file("${VELLORAN_PACKAGING}/debian/changelog.in" "${VELLORAN_PACKAGING_OUT}/changelog"
               @ONLY)
find_program(VELLORAN_GZIP gzip REQUIRED)
set(compressed)
foreach(file IN ITEMS velloran.1 changelog)
    add_custom_command(OUTPUT "${VELLORAN_PACKAGING_OUT}/${file}.gz"
                       COMMAND "${VELLORAN_GZIP}" -9 -n -k -f "${VELLORAN_PACKAGING_OUT}/${file}"
                       DEPENDS "${VELLORAN_PACKAGING_OUT}/${file}" VERBATIM)
    list(APPEND compressed "${VELLORAN_PACKAGING_OUT}/${file}.gz")
endforeach()
add_custom_target(velloran_packaging_files ALL DEPENDS ${compressed})
install(FILES "${VELLORAN_PACKAGING_OUT}/velloran.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${VELLORAN_PACKAGING_OUT}/changelog.gz" "${VELLORAN_PACKAGING}/debian/copyright"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velloran)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velloran)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Velloran developers")
set(CPACK_PACKAGE_CONTACT "The Velloran developers <developers@velloran.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check that every file on a CD or DVD can still be read")
# CPack puts the summary first and indents each line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velloran reads every file of a CD or DVD from the medium itself, not from a
cache, and tells which files read without error and exactly where each damaged
file fails. In rescue mode it copies every file that still reads, with the
disc's folders, into an empty folder. It writes a report of the check as TSV
or JSON, and checks from the command line too, without a window.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velloran.invalid/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are what the binary links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
