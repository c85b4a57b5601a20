# Run by the checks of kerbos_check_include_boundary (cmake -P): compiles two one-line probes
# with a target's include folders. The first must compile; the second must fail because its
# header cannot be found.
#   -DCXX=compiler -DINCLUDES=dir;dir... -DREACHES=header -DCANNOT_REACH=header -DWORK_DIR=dir
file(MAKE_DIRECTORY ${WORK_DIR})
set(flags -std=c++20 -fPIC -fsyntax-only)
foreach(dir IN LISTS INCLUDES)
    list(APPEND flags -I${dir})
endforeach()

file(WRITE ${WORK_DIR}/reaches.cpp "#include \"${REACHES}\"\n")
execute_process(COMMAND ${CXX} ${flags} ${WORK_DIR}/reaches.cpp
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the control header ${REACHES} does not compile:\n${errors}")
endif()

file(WRITE ${WORK_DIR}/crosses.cpp "#include \"${CANNOT_REACH}\"\n")
execute_process(COMMAND ${CXX} ${flags} ${WORK_DIR}/crosses.cpp
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(status EQUAL 0)
    message(FATAL_ERROR "${CANNOT_REACH} is reachable, across a module boundary")
endif()
string(FIND "${errors}" "${CANNOT_REACH}" named)
# GCC says "No such file or directory", Clang "file not found".
string(REGEX MATCH "No such file|file not found" missing "${errors}")
if(named EQUAL -1 OR NOT missing)
    message(FATAL_ERROR "${CANNOT_REACH} failed for another reason than being out of reach:\n${errors}")
endif()
message(STATUS "${REACHES} reachable, ${CANNOT_REACH} out of reach")
