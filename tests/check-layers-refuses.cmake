# The layers check refuses a source tree that breaks the layers, naming each
# file and line: runs check-layers.cmake on layers-fixture/, whose model/
# includes a header of link/ by a relative path and has a header that its
# CMakeLists.txt does not list.
#
#   cmake -DCHECK=<check-layers.cmake> -DFIXTURE=<layers-fixture> -P check-layers-refuses.cmake

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the layers:\n${output}")
endif()
# The check's message is wrapped at spaces; the file names and lines are not.
string(REGEX REPLACE "[ \t\n]+" " " said "${output}")
foreach(expected "model/Bad.cpp:3: #include \"../link/FactoryReset.h\"" "model/Unlisted.h")
  string(FIND "${said}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check's message does not name ${expected}:\n${output}")
  endif()
endforeach()
foreach(innocent "Good.cpp" "Good.h")
  string(FIND "${said}" "${innocent}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check's message names ${innocent}, which keeps the layers:\n${output}")
  endif()
endforeach()
