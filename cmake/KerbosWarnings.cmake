# kerbos_set_warnings(target): the project's warning set, clean under GCC and Clang.
function(kerbos_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wpedantic)
    if(KERBOS_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
