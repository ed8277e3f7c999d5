# cmake -DBUILD_DIR=... -DPREFIX=... -P install_and_play.cmake
# Installs the build into PREFIX, checks the installed layout, and plays one headless level with
# the installed program from a folder outside the source tree, with no asset folder named.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()
foreach(f bin/lanerush bin/lanerush-window share/applications/lanerush.desktop
          share/lanerush/assets/scene.json
          share/lanerush/assets/ui/pages/hud.json share/icons/hicolor/48x48/apps/lanerush.png
          share/icons/hicolor/256x256/apps/lanerush.png)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/lanerush.desktop" desktop)
if(NOT desktop MATCHES "Exec=lanerush" OR NOT desktop MATCHES "Icon=lanerush")
  message(FATAL_ERROR "the desktop entry does not start lanerush with its icon")
endif()

set(run "${PREFIX}/run")
file(MAKE_DIRECTORY "${run}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=LANERUSH_ASSETS --unset=DISPLAY --unset=WAYLAND_DISPLAY
          "${PREFIX}/bin/lanerush" --headless --autoplay 1 --quiet --data-dir "${run}/data"
          --report "${run}/report.json"
  WORKING_DIRECTORY "${run}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed program failed (${rc}):\n${out}\n${err}")
endif()
string(FIND "${out}${err}" "assets from ${PREFIX}/share/lanerush/assets" at)
if(at LESS 0)
  message(FATAL_ERROR "the installed program did not read its installed assets:\n${out}\n${err}")
endif()
file(READ "${run}/report.json" report)
string(JSON levels LENGTH "${report}" levels)
string(JSON level GET "${report}" levels 0 level)
if(NOT levels EQUAL 1 OR NOT level EQUAL 1)
  message(FATAL_ERROR "expected one played level 1, got: ${report}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
