# Checks that the code of one layer cannot include a higher layer's header.
#   cmake -DCOMPILER=<c++> -DROOT=<the layer's include root> -DHEADERS=<one header of each higher folder>
#         -DSOURCES=<the layer's folders> -DWORK=<a scratch folder> -P CheckLayerIncludes.cmake
# Each header is included by its path from a probe compiled with the layer's include root alone: the
# compiler must not find it. A source of the layer must not reach around its root with "../".
file(MAKE_DIRECTORY ${WORK})
set(failures "")
foreach(header IN LISTS HEADERS)
  string(MAKE_C_IDENTIFIER ${header} probe)
  set(probe_file ${WORK}/${probe}.cpp)
  file(WRITE ${probe_file} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -fsyntax-only -I${ROOT} ${probe_file}
    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
  if(result EQUAL 0)
    string(APPEND failures "  ${header} compiles from ${ROOT}\n")
  elseif(NOT errors MATCHES "${header}: No such file or directory")
    string(APPEND failures "  ${header} failed for another reason:\n${errors}\n")
  endif()
endforeach()
foreach(folder IN LISTS SOURCES)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} reaching REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]\\.\\./")
    if(reaching)
      string(APPEND failures "  ${source} includes past its layer: ${reaching}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Upward includes:\n${failures}")
endif()
message(STATUS "${ROOT}: no upward include compiles (${HEADERS})")
