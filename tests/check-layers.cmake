# The layers as the build keeps them: rure4-cli needs no widgets library,
# nothing outside app/ includes app/, and nothing below the windows includes
# the windows' code. (The include roots of the libraries keep a layer from
# compiling an include of a library it does not link; this also covers what
# they cannot, such as a windows header of Qt's own.)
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

function(check_includes what pattern)
  set(offending)
  foreach(source ${ARGN})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      if(line MATCHES "${pattern}")
        list(APPEND offending "${source}: ${line}")
      endif()
    endforeach()
  endforeach()
  if(offending)
    list(JOIN offending "\n" offending)
    message(FATAL_ERROR "${what}:\n${offending}")
  endif()
endfunction()

# The main window's folder is the top of the program: the dialogs and
# helpers it uses are given what they need. (The tests and the benchmarks
# drive the windows.)
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(sources)
foreach(folder ${folders})
  if(IS_DIRECTORY ${SOURCE_DIR}/${folder} AND NOT folder MATCHES "^(app|tests|bench|build.*|\\..*)$")
    file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
    list(APPEND sources ${found})
  endif()
endforeach()
check_includes("Outside app/, includes of app/" "[\"<]app/" ${sources})

file(GLOB_RECURSE sources
  ${SOURCE_DIR}/model/*.cpp ${SOURCE_DIR}/model/*.h
  ${SOURCE_DIR}/link/*.cpp ${SOURCE_DIR}/link/*.h
  ${SOURCE_DIR}/settings/*.cpp ${SOURCE_DIR}/settings/*.h
  ${SOURCE_DIR}/print/*.cpp ${SOURCE_DIR}/print/*.h
  ${SOURCE_DIR}/cli/*.cpp ${SOURCE_DIR}/cli/*.h
  ${SOURCE_DIR}/sim/*.cpp ${SOURCE_DIR}/sim/*.h
  ${SOURCE_DIR}/record/*.cpp ${SOURCE_DIR}/record/*.h
  ${SOURCE_DIR}/serve/*.cpp ${SOURCE_DIR}/serve/*.h)
check_includes("Below the windows, includes of the windows' code"
               "\"(app|dialogs|widgets|printdialog)/|ui_|<Q(Application|GuiApplication|Widget|Cursor)>|<Qt(Widgets|Gui|PrintSupport)/"
               ${sources})
