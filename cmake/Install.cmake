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
  share/man/man1/tarvel.1.gz
  share/doc/tarvel
  share/icons/hicolor/scalable/apps/${TARVEL_ID}.svg)
foreach(size IN LISTS TARVEL_ICON_SIZES)
  list(APPEND TARVEL_INSTALLED_PATHS share/icons/hicolor/${size}x${size}/apps/${TARVEL_ID}.png)
endforeach()

set(TARVEL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# The changelog names the version too; a release that bumps one and not the other stops here.
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog TARVEL_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT TARVEL_CHANGELOG_HEAD MATCHES "^tarvel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog starts with \"${TARVEL_CHANGELOG_HEAD}\", "
    "not with version ${PROJECT_VERSION} of project()")
endif()

# The distribution's hardening (fortify, stack protector, relro and bindnow...), as Debian
# builds its own packages. Only the hardening: the build type keeps choosing -O and -g. The
# sanitizers bring their own instrumentation, which fortify's checks would get in the way of.
find_program(TARVEL_DPKG_BUILDFLAGS dpkg-buildflags)
if(TARVEL_DPKG_BUILDFLAGS AND NOT TARVEL_SANITIZE)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
        ${TARVEL_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O.*)$")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()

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

# The manual page is made from the program's own --help and --version, so the two cannot
# drift; the changelog and the copyright go to the package's documentation folder.
set(TARVEL_MAN_PAGE ${TARVEL_GENERATED_DIR}/tarvel.1.gz)
# Each release's package is made on that release, for it alone: dpkg-shlibdeps takes the
# versions of its libraries from there, and its version and file name say which release it
# is for (0.1.0-1~deb13, 0.1.0-1~ubuntu24.04), so that no two releases' packages share a name.
cmake_host_system_information(RESULT TARVEL_OS_ID QUERY DISTRIB_ID)
cmake_host_system_information(RESULT TARVEL_OS_VERSION QUERY DISTRIB_VERSION_ID)
cmake_host_system_information(RESULT TARVEL_OS_CODENAME QUERY DISTRIB_VERSION_CODENAME)
set(TARVEL_PACKAGE_RELEASE 1)
if(TARVEL_OS_VERSION AND TARVEL_OS_ID STREQUAL "debian")
  string(APPEND TARVEL_PACKAGE_RELEASE "~deb${TARVEL_OS_VERSION}")
elseif(TARVEL_OS_VERSION AND TARVEL_OS_ID STREQUAL "ubuntu")
  string(APPEND TARVEL_PACKAGE_RELEASE "~ubuntu${TARVEL_OS_VERSION}")
endif()
if(NOT TARVEL_OS_CODENAME)
  set(TARVEL_OS_CODENAME unstable)
endif()
# The package's own changelog (a Debian revision wants changelog.Debian.gz): debian/changelog
# with its newest entry naming that version and release.
set(TARVEL_CHANGELOG ${TARVEL_GENERATED_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${TARVEL_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tarvel> -DOUTPUT=${TARVEL_MAN_PAGE}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
  DEPENDS tarvel ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake ${CMAKE_SOURCE_DIR}/cmake/SourceDate.cmake
  COMMENT "Writing the manual page from tarvel --help" VERBATIM)
add_custom_command(OUTPUT ${TARVEL_CHANGELOG}
  COMMAND sh -c "sed \"1s/^tarvel ([^)]*) [^;]*;/tarvel ($2) $3;/\" \"$0\" | gzip -9n > \"$1\""
    ${CMAKE_SOURCE_DIR}/debian/changelog ${TARVEL_CHANGELOG}
    ${PROJECT_VERSION}-${TARVEL_PACKAGE_RELEASE} ${TARVEL_OS_CODENAME}
  DEPENDS ${CMAKE_SOURCE_DIR}/debian/changelog VERBATIM)
add_custom_target(tarvel_docs ALL DEPENDS ${TARVEL_MAN_PAGE} ${TARVEL_CHANGELOG})

# Folders as Debian wants them whatever the umask of whoever installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(tarvel_install_rules)
  install(TARGETS tarvel RUNTIME DESTINATION bin)
  install(DIRECTORY resources/ DESTINATION share/tarvel
    PATTERN Info.plist.in EXCLUDE PATTERN Fonts EXCLUDE)
  install(FILES ${TARVEL_BUILD_RESOURCES}/Info.plist DESTINATION share/tarvel)
  # The fonts are the system's own files (fonts-dejavu-core), linked from Fonts/: relative
  # links when they lie under the prefix, as Debian wants, and absolute ones otherwise.
  install(CODE "
    set(fonts \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/tarvel/Fonts\")
    file(GLOB names RELATIVE \"${CMAKE_SOURCE_DIR}/resources/Fonts\" \"${CMAKE_SOURCE_DIR}/resources/Fonts/*\")
    foreach(name IN LISTS names)
      set(source \"${CMAKE_SOURCE_DIR}/resources/Fonts/\${name}\")
      if(NOT IS_SYMLINK \"\${source}\")
        file(INSTALL \"\${source}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/tarvel/Fonts\")
        continue()
      endif()
      file(READ_SYMLINK \"\${source}\" target)
      string(FIND \"\${target}\" \"\${CMAKE_INSTALL_PREFIX}/\" at)
      if(at EQUAL 0)
        file(RELATIVE_PATH target \"\${CMAKE_INSTALL_PREFIX}/share/tarvel/Fonts\" \"\${target}\")
      endif()
      message(STATUS \"Installing: \${fonts}/\${name} -> \${target}\")
      file(MAKE_DIRECTORY \"\${fonts}\")
      file(REMOVE \"\${fonts}/\${name}\")
      file(CREATE_LINK \"\${target}\" \"\${fonts}/\${name}\" SYMBOLIC)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/share/tarvel/Fonts/\${name}\")
    endforeach()
  ")
  install(FILES ${TARVEL_GENERATED_DIR}/${TARVEL_ID}.metainfo.xml DESTINATION share/metainfo)
  install(FILES desktop/icons/${TARVEL_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
  foreach(size IN LISTS TARVEL_ICON_SIZES)
    install(FILES desktop/icons/${size}/${TARVEL_ID}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${TARVEL_MAN_PAGE} DESTINATION share/man/man1)
  install(FILES debian/copyright ${TARVEL_CHANGELOG} DESTINATION share/doc/tarvel)
  install(FILES ${TARVEL_QM_FILES} DESTINATION share/tarvel/translations)

  # The entry names the program by its absolute path, which is known only when installing:
  # `cmake --install --prefix` chooses the prefix then. It is written in the build tree and
  # installed from there, so that DESTDIR and the manifest treat it like every other file.
  install(CODE "
    set(template \"${CMAKE_SOURCE_DIR}/desktop/${TARVEL_ID}.desktop.in\")
    # One folder per destination: installs into other prefixes may run at the same time.
    string(MD5 destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(entry \"${TARVEL_GENERATED_DIR}/install/\${destination}/${TARVEL_ID}.desktop\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/DesktopEntry.cmake\")
    tarvel_write_desktop_entry(\"\${template}\" \"\${entry}\" \"\${CMAKE_INSTALL_PREFIX}/bin/tarvel\")
    file(INSTALL \"\${entry}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\")
  ")
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvel)
set(CPACK_PACKAGE_VENDOR "Tarvel Developers")
set(CPACK_PACKAGE_CONTACT "Tarvel Developers <developers@tarvel.app>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarvel Developers <developers@tarvel.app>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarvel.app")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Companion for the Qobuz desktop app in the panel's tray")
# Lines of at most 80 characters, as lintian wants them.
set(CPACK_PACKAGE_DESCRIPTION "Tarvel shows what the Qobuz desktop app plays in the tray and
controls playback. It publishes the track to the desktop's media controls
(MPRIS) and media keys, and restyles Qobuz by adding one script tag to the
app's page.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARVEL_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries come from dpkg-shlibdeps. Qt's plugins do not: each package holding a plugin
# that Tarvel loads is named here (tst_plugins checks what a running Tarvel maps), but for
# the X11 platform plugin, which lies in Qt GUI's own library package (libqt6gui6, or
# libqt6gui6t64 on Ubuntu 24.04) that dpkg-shlibdeps names already: the Wayland plugin, the
# icns reader for the Qobuz icon (qt6-image-formats-plugins) and the SVG icon engine for
# the theme's symbolic icons (libqt6svg6). xdg-open opens the Qobuz folder; the fonts are
# the system's.
set(TARVEL_PACKAGE_DEPENDS
  qt6-wayland
  qt6-image-formats-plugins
  libqt6svg6
  xdg-utils
  fonts-dejavu-core
  # Qt's own buttons and messages in the language of Tarvel's texts.
  qt6-translations-l10n)
list(JOIN TARVEL_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Read by cpack when it runs: the package's dates come from the last commit.
set(TARVEL_SOURCE_DIR ${CMAKE_SOURCE_DIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in
  ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
include(CPack)
