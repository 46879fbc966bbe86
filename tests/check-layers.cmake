# The layers as the build keeps them: rure4-cli needs no widgets library, and
# nothing below the windows includes the windows' code.
#
#   cmake -DPROGRAM=<rure4-cli> -DREADELF=<readelf> -DSOURCE_DIR=<source> -P check-layers.cmake

execute_process(COMMAND ${READELF} -d ${PROGRAM}
                OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
if(NOT needed MATCHES "libQt6Core")
  message(FATAL_ERROR "${PROGRAM} does not name Qt Core; is it the program?\n${dynamic}")
endif()
foreach(library ${needed})
  if(library MATCHES "libQt6(Widgets|Gui|PrintSupport|OpenGL)")
    message(FATAL_ERROR "${PROGRAM} needs a windows library: ${library}")
  endif()
endforeach()
message(STATUS "${PROGRAM} needs: ${needed}")

file(GLOB_RECURSE sources
  ${SOURCE_DIR}/model/*.cpp ${SOURCE_DIR}/model/*.h
  ${SOURCE_DIR}/link/*.cpp ${SOURCE_DIR}/link/*.h
  ${SOURCE_DIR}/settings/*.cpp ${SOURCE_DIR}/settings/*.h
  ${SOURCE_DIR}/print/Report.cpp ${SOURCE_DIR}/print/Report.h
  ${SOURCE_DIR}/print/Margins.cpp ${SOURCE_DIR}/print/Margins.h
  ${SOURCE_DIR}/cli/*.cpp ${SOURCE_DIR}/cli/*.h)
set(offending)
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${includes})
    if(line MATCHES "\"(app|dialogs)/|ui_|<Q(Application|GuiApplication|Widget|Cursor)>")
      list(APPEND offending "${source}: ${line}")
    endif()
  endforeach()
endforeach()
if(offending)
  list(JOIN offending "\n" offending)
  message(FATAL_ERROR "Below the windows, includes of the windows' code:\n${offending}")
endif()
