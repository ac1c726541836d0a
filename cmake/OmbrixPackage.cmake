# Installation and the Debian package.
#
# `cmake --install` puts the program folder into <prefix>/lib/ombrix/ (ombrix, ombrix-news,
# modules/ombrix-news-view.so, ombrix-cli, setting.ini, image/, glist.dat, rlist.dat, ombrix.png): the
# programs find everything relative to their own folder and have no run path, so the folder runs
# wherever it is copied. Beside it go the desktop's parts: links in bin/, the desktop entry, the
# icons, the AppStream metainfo, the manual pages and the package's documentation.
# `cpack -G DEB` (scripts/package.sh) makes the Debian package of the same tree with prefix /usr.

set(OMBRIX_PROGRAM_INSTALL_DIR lib/ombrix)
set(OMBRIX_APP_ID example.ombrix.Client)
set(OMBRIX_MAINTAINER "OMBRIX developers <dev@ombrix.example>")
# The date of this version's release, for the metainfo, the manual pages and the changelog.
set(OMBRIX_RELEASE_DATE 2026-12-14)
execute_process(COMMAND date -u -d "${OMBRIX_RELEASE_DATE}" "+%a, %d %b %Y 00:00:00 +0000"
    OUTPUT_VARIABLE OMBRIX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)

set(linux_data ${PROJECT_SOURCE_DIR}/data/linux)
set(staged ${CMAKE_BINARY_DIR}/package)

# The program folder.
install(TARGETS ombrix ombrix-news ombrix-cli RUNTIME DESTINATION ${OMBRIX_PROGRAM_INSTALL_DIR})
# A module, loaded by ombrix and never run: not executable.
install(TARGETS ombrix-news-view LIBRARY DESTINATION ${OMBRIX_PROGRAM_INSTALL_DIR}/modules
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${OMBRIX_PROGRAM_DIR}/setting.ini ${OMBRIX_PROGRAM_DIR}/glist.dat
              ${OMBRIX_PROGRAM_DIR}/rlist.dat ${OMBRIX_PROGRAM_DIR}/ombrix.png
        DESTINATION ${OMBRIX_PROGRAM_INSTALL_DIR})
install(DIRECTORY ${OMBRIX_PROGRAM_DIR}/image DESTINATION ${OMBRIX_PROGRAM_INSTALL_DIR})
if(OMBRIX_UPDATE_SIGNER)
    install(FILES ${OMBRIX_PROGRAM_DIR}/updater-signer.pem DESTINATION ${OMBRIX_PROGRAM_INSTALL_DIR})
endif()

# The programs on the PATH: relative links, so the tree stays relocatable.
file(MAKE_DIRECTORY ${staged}/bin)
foreach(program ombrix ombrix-cli)
    file(CREATE_LINK ../${OMBRIX_PROGRAM_INSTALL_DIR}/${program} ${staged}/bin/${program} SYMBOLIC)
    install(FILES ${staged}/bin/${program} DESTINATION bin)
endforeach()

# Desktop entry, icons in the hicolor theme, AppStream metainfo.
install(FILES ${linux_data}/${OMBRIX_APP_ID}.desktop DESTINATION share/applications)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/data/icons/ombrix-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ombrix.png)
endforeach()
configure_file(${linux_data}/${OMBRIX_APP_ID}.metainfo.xml.in
               ${staged}/${OMBRIX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${staged}/${OMBRIX_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# Manual pages and the package's documentation, compressed as Debian wants them (gzip -9n).
configure_file(${linux_data}/changelog.in ${staged}/changelog @ONLY)
set(compressed)
foreach(page ombrix ombrix-cli)
    configure_file(${linux_data}/${page}.1.in ${staged}/${page}.1 @ONLY)
    list(APPEND compressed ${staged}/${page}.1)
endforeach()
list(APPEND compressed ${staged}/changelog)
set(compressed_outputs)
foreach(file ${compressed})
    add_custom_command(OUTPUT ${file}.gz
        COMMAND gzip -9nf -k ${file}
        DEPENDS ${file} VERBATIM)
    list(APPEND compressed_outputs ${file}.gz)
endforeach()
add_custom_target(ombrix_package_files ALL DEPENDS ${compressed_outputs})
install(FILES ${staged}/ombrix.1.gz ${staged}/ombrix-cli.1.gz DESTINATION share/man/man1)
install(FILES ${linux_data}/copyright ${staged}/changelog.gz DESTINATION share/doc/ombrix)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ombrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/deb)
set(CPACK_PACKAGE_CONTACT "${OMBRIX_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OMBRIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.ombrix.example/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game network acceleration client (珀汐)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The desktop client of the OMBRIX game network acceleration service: it logs
in, measures the service's lines, picks the fastest line the account may use
and connects to it as an L2TP VPN through NetworkManager, routing only a
game's address ranges through the tunnel where the account plays games.
.
ombrix-cli does the same on the command line.
.
The lines require MPPE encryption, which network-manager-l2tp negotiates from
version 1.20.12 on; Debian 12 ships 1.20.8, which cannot (ombrix-cli doctor
tells which one is installed).")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (the buttons of every box) in Chinese; dpkg-shlibdeps cannot see a data file.
# libsecret is loaded by name when the saved account is first needed, libcurl with the first
# request, c-ares with the first name to look up (none is linked), so dpkg-shlibdeps cannot see
# them either.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, libsecret-1-0, libcurl4, libc-ares2")
# The L2TP plugin negotiates MPPE, which every line requires, from 1.20.12 on: earlier ones
# (Debian 12's 1.20.8, also in its updates and backports) write "noccp" into pppd's options.
# The second alternative still brings the plugin where no such version is to be had: the
# client then says before each dial, and `ombrix-cli doctor` says, what to install.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "network-manager-l2tp (>= 1.20.12) | network-manager-l2tp, libcap2-bin, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${linux_data}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
