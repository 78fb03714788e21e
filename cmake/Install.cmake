# Where Tarvel's files go when installed, how the build tree mirrors that layout, and the
# Debian package. The program finds its resources from its own place, `<prefix>/bin/tarvel`
# next to `<prefix>/share/tarvel`, so the build tree has the same two folders.

set(TARVEL_ID app.tarvel.Tarvel)
# The date of the release named by project(VERSION), for the AppStream file.
set(TARVEL_RELEASE_DATE 2026-12-20)
set(TARVEL_ICON_SIZES 16 22 24 32 48 64 128 256 512)

set(TARVEL_INSTALLED_PATHS
  bin/tarvel
  share/tarvel
  share/applications/${TARVEL_ID}.desktop
  share/metainfo/${TARVEL_ID}.metainfo.xml
  share/icons/hicolor/scalable/apps/${TARVEL_ID}.svg)
foreach(size IN LISTS TARVEL_ICON_SIZES)
  list(APPEND TARVEL_INSTALLED_PATHS share/icons/hicolor/${size}x${size}/apps/${TARVEL_ID}.png)
endforeach()

set(TARVEL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(TARVEL_INSTALLED_PATHS_CXX ${TARVEL_INSTALLED_PATHS})
list(TRANSFORM TARVEL_INSTALLED_PATHS_CXX PREPEND "QStringLiteral(\"")
list(TRANSFORM TARVEL_INSTALLED_PATHS_CXX APPEND "\")")
list(JOIN TARVEL_INSTALLED_PATHS_CXX ", " TARVEL_INSTALLED_PATHS_CXX)
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildInfo.h.in ${TARVEL_GENERATED_DIR}/BuildInfo.h @ONLY)

# build/share/tarvel: a link to each resource, so that edits to loader.js are live, and the
# Info.plist made from its template. Earlier builds linked the whole folder; that link goes.
set(TARVEL_BUILD_RESOURCES ${CMAKE_BINARY_DIR}/share/tarvel)
if(IS_SYMLINK ${TARVEL_BUILD_RESOURCES})
  file(REMOVE ${TARVEL_BUILD_RESOURCES})
endif()
file(MAKE_DIRECTORY ${TARVEL_BUILD_RESOURCES})
file(GLOB TARVEL_RESOURCES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/resources
  ${CMAKE_SOURCE_DIR}/resources/*)
list(REMOVE_ITEM TARVEL_RESOURCES Info.plist.in)
foreach(name IN LISTS TARVEL_RESOURCES)
  if(NOT EXISTS ${TARVEL_BUILD_RESOURCES}/${name})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/resources/${name} ${TARVEL_BUILD_RESOURCES}/${name} SYMBOLIC)
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/resources/Info.plist.in ${TARVEL_BUILD_RESOURCES}/Info.plist @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/desktop/${TARVEL_ID}.metainfo.xml.in
  ${TARVEL_GENERATED_DIR}/${TARVEL_ID}.metainfo.xml @ONLY)

function(tarvel_install_rules)
  install(TARGETS tarvel RUNTIME DESTINATION bin)
  install(DIRECTORY resources/ DESTINATION share/tarvel PATTERN Info.plist.in EXCLUDE)
  install(FILES ${TARVEL_BUILD_RESOURCES}/Info.plist DESTINATION share/tarvel)
  install(FILES ${TARVEL_GENERATED_DIR}/${TARVEL_ID}.metainfo.xml DESTINATION share/metainfo)
  install(FILES desktop/icons/${TARVEL_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
  foreach(size IN LISTS TARVEL_ICON_SIZES)
    install(FILES desktop/icons/${size}/${TARVEL_ID}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  # The entry names the program by its absolute path, which is known only when installing:
  # `cmake --install --prefix` chooses the prefix then.
  install(CODE "
    set(template \"${CMAKE_SOURCE_DIR}/desktop/${TARVEL_ID}.desktop.in\")
    set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/${TARVEL_ID}.desktop\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/DesktopEntry.cmake\")
    tarvel_write_desktop_entry(\"\${template}\" \"\${entry}\" \"\${CMAKE_INSTALL_PREFIX}/bin/tarvel\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")
  ")
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvel)
set(CPACK_PACKAGE_VENDOR "The Tarvel developers")
set(CPACK_PACKAGE_CONTACT "The Tarvel developers <developers@tarvel.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Companion for the Qobuz desktop app in the panel's tray")
set(CPACK_PACKAGE_DESCRIPTION "Tarvel shows what the Qobuz desktop app plays in the tray, controls
playback, publishes the track to the desktop's media controls (MPRIS) and media keys, and
restyles Qobuz by adding one script tag to the app's page.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries come from dpkg-shlibdeps; Qt's X11 platform plugin is only recommended by
# libqt6gui6, and without a platform plugin Tarvel cannot start at all.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt reads the theme's SVG icons, which the menus show, only with its SVG icon engine.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
