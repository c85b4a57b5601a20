# Module boundaries that the compiler keeps.
#
# Every header of the tree is included by its path from the repository root
# ("kerbos/core/cell.h", "platform/com/unknown.h"), but no target sees the repository root.
# Instead each module target exports an include folder of its own in the build tree that holds
# only its own source folders (as links). A target therefore reaches exactly the headers of the
# modules it links; an include across a boundary that the link graph does not allow fails to
# compile with "No such file or directory".

# kerbos_module_folders(TARGET folder...): exports the source folders (relative to the
# repository root) as the target's own include folder. A folder may hold a generated header:
# kerbos_module_include_dir(TARGET VAR) gives the folder to generate it into.
function(kerbos_module_folders target)
    set(root ${PROJECT_BINARY_DIR}/modules/${target})
    foreach(folder IN LISTS ARGN)
        if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
            message(FATAL_ERROR "kerbos_module_folders(${target}): no folder ${folder}")
        endif()
        get_filename_component(parent ${root}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        if(NOT IS_SYMLINK ${root}/${folder})
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
        endif()
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()

function(kerbos_module_include_dir target var)
    set(${var} ${PROJECT_BINARY_DIR}/modules/${target} PARENT_SCOPE)
endfunction()

# kerbos_library_defaults(TARGET): what every library target of the project shares: position
# independent code, hidden symbols, the warning set.
function(kerbos_library_defaults target)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    kerbos_set_warnings(${target})
endfunction()

# kerbos_check_links_nothing_of_kerbos(TARGET LABEL): a CTest check that the target's ELF
# file names no libkerbos among its needed libraries (hosts reach the library only through the
# component runtime).
function(kerbos_check_links_nothing_of_kerbos target label)
    add_test(NAME ${label}.${target}-links-nothing-of-kerbos
             COMMAND sh -c "readelf -d \"$1\" > /dev/null && ! readelf -d \"$1\" | grep NEEDED | grep -q libkerbos"
                     sh $<TARGET_FILE:${target}>)
    set_tests_properties(${label}.${target}-links-nothing-of-kerbos PROPERTIES LABELS ${label})
endfunction()

# kerbos_check_include_boundary(TARGET REACHES HEADER CANNOT_REACH HEADER LABEL LABEL): a CTest
# check that a source of TARGET, compiled with the target's own include folders, finds the
# first header and fails with "No such file" on the second (a header across a boundary).
function(kerbos_check_include_boundary target)
    cmake_parse_arguments(ARG "" "REACHES;CANNOT_REACH;LABEL" "" ${ARGN})
    string(MAKE_C_IDENTIFIER "${ARG_CANNOT_REACH}" probe)
    add_test(NAME ${ARG_LABEL}.${target}-cannot-include-${probe}
             COMMAND ${CMAKE_COMMAND}
                 -DCXX=${CMAKE_CXX_COMPILER}
                 "-DINCLUDES=$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>"
                 -DREACHES=${ARG_REACHES}
                 -DCANNOT_REACH=${ARG_CANNOT_REACH}
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/include-probes/${target}-${probe}
                 -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludeBoundary.cmake)
    set_tests_properties(${ARG_LABEL}.${target}-cannot-include-${probe} PROPERTIES LABELS ${ARG_LABEL})
endfunction()
