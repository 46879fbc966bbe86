# The layers as the build keeps them: rure4-cli needs no widgets library,
# nothing outside app/ includes app/, nothing below the windows includes the
# windows' code, no include leaves its folder by a relative path ("../"), and
# every header of a library's folder is listed in its CMakeLists.txt. (The
# include roots of the libraries keep a layer from compiling an include of a
# library it does not link; this also covers what they cannot, such as a
# windows header of Qt's own or a relative path around them.)
#
#   cmake [-DPROGRAM=<rure4-cli> -DREADELF=<readelf>] -DSOURCE_DIR=<source> -P check-layers.cmake
#
# Without PROGRAM only the source tree is checked (the test of this check
# runs it on a small tree of its own).

if(DEFINED PROGRAM)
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
endif()

# The folders of the program's libraries and tools; the tests and the build
# folders are not among them.
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(libraryFolders)
foreach(folder ${folders})
  if(IS_DIRECTORY ${SOURCE_DIR}/${folder} AND NOT folder MATCHES "^(tests|build.*|\\..*)$")
    list(APPEND libraryFolders ${folder})
  endif()
endforeach()

function(sources_of out)
  set(found)
  foreach(folder ${ARGN})
    file(GLOB_RECURSE inFolder ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
    list(APPEND found ${inFolder})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Appends to the list named out "<file>:<line>: <text>" for each include of the
# source that matches the pattern. Only a file with such an include is read
# line by line, to number its lines.
function(find_includes source pattern out)
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
  set(matches FALSE)
  foreach(line ${includes})
    if(line MATCHES "${pattern}")
      set(matches TRUE)
    endif()
  endforeach()
  if(NOT matches)
    return()
  endif()
  file(READ ${source} text)
  # One list element per line: the characters that a list would read
  # otherwise go first.
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
  set(found ${${out}})
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include" AND line MATCHES "${pattern}")
      string(STRIP "${line}" line)
      list(APPEND found "${name}:${number}: ${line}")
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(failures)

function(check_includes what pattern)
  set(offending)
  foreach(source ${ARGN})
    find_includes(${source} "${pattern}" offending)
  endforeach()
  if(offending)
    list(JOIN offending "\n  " offending)
    set(failures ${failures} "${what}:\n  ${offending}" PARENT_SCOPE)
  endif()
endfunction()

# The main window's folder is the top of the program: the dialogs and
# helpers it uses are given what they need. (The tests and the benchmarks
# drive the windows.)
set(outsideApp ${libraryFolders})
list(REMOVE_ITEM outsideApp app bench)
sources_of(sources ${outsideApp})
check_includes("Outside app/, includes of app/" "[\"<]app/" ${sources})

sources_of(sources model link settings print cli sim record serve)
check_includes("Below the windows, includes of the windows' code"
               "\"(app|dialogs|widgets|printdialog)/|ui_|<Q(Application|GuiApplication|Widget|Cursor)>|<Qt(Widgets|Gui|PrintSupport)/"
               ${sources})

# A relative path would reach another folder past its include root.
sources_of(sources ${libraryFolders})
check_includes("Includes that leave their folder by a relative path (name the folder instead)"
               "[\"<][^\">]*\\.\\./" ${sources})

# A library's CMakeLists.txt lists each of its headers, so that what the
# folder holds is what its library is.
set(unlisted)
foreach(folder ${libraryFolders})
  if(NOT EXISTS ${SOURCE_DIR}/${folder}/CMakeLists.txt)
    continue()
  endif()
  file(READ ${SOURCE_DIR}/${folder}/CMakeLists.txt listing)
  file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}/${folder} ${SOURCE_DIR}/${folder}/*.h)
  foreach(header ${headers})
    string(REPLACE "." "\\." pattern "${header}")
    if(NOT listing MATCHES "(^|[ \t\r\n(/\"])${pattern}([ \t\r\n)\"]|$)")
      list(APPEND unlisted "${folder}/${header}")
    endif()
  endforeach()
endforeach()
if(unlisted)
  list(JOIN unlisted "\n  " unlisted)
  list(APPEND failures "Headers that their folder's CMakeLists.txt does not list:\n  ${unlisted}")
endif()

if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
