# Installing like a Linux game: the program under bin/, its assets under share/lanerush/, a
# desktop entry and an icon in several sizes where desktops look for them; `cpack -G DEB`
# builds a Debian package whose dependencies are the shared libraries the program links.
include(GNUInstallDirs)

# lanerush starts lanerush-window from its own folder for a window run (app/main.cpp).
install(TARGETS lanerush lanerush-window RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program looks for its assets here, relative to its own folder (../share/lanerush/assets).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets DESTINATION ${CMAKE_INSTALL_DATADIR}/lanerush)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lanerush.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/lanerush-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME lanerush.png)
endforeach()

set(CPACK_PACKAGE_NAME lanerush)
set(CPACK_PACKAGE_VENDOR "Lane Rush developers")
set(CPACK_PACKAGE_CONTACT "Lane Rush developers <lanerush@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Highway traffic-racing game")
set(CPACK_PACKAGE_INSTALL_DIRECTORY lanerush)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# dpkg-shlibdeps names the Debian packages of the libraries the program is linked against;
# FFmpeg's and libcurl's are opened on first use, so their packages are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(lr_opened "")
foreach(lib avformat avcodec swscale avutil)
  string(REGEX MATCH "^[0-9]+" lr_major "${FFMPEG_lib${lib}_VERSION}")
  list(APPEND lr_opened "lib${lib}${lr_major}")
endforeach()
list(APPEND lr_opened libcurl4)
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${lr_opened}")
include(CPack)

# Installs into a temporary prefix and plays one headless level from there.
add_test(NAME Install.PlaysAHeadlessLevelFromATemporaryPrefix
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                 -DPREFIX=${CMAKE_BINARY_DIR}/install-test -P
                 ${CMAKE_SOURCE_DIR}/tests/install/install_and_play.cmake)
set_tests_properties(Install.PlaysAHeadlessLevelFromATemporaryPrefix
                     PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy" TIMEOUT 300)
