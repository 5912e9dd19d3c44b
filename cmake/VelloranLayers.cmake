# Each layer of the program is one target whose headers are seen as "<folder>/<Name>.h" by the
# targets that link it directly, and by no others: the layer's include root, in the build tree,
# holds a forwarding header for each of its own headers and nothing else. Links between layers are
# PRIVATE, so a header of a layer that a target does not link, an upward include above all, does
# not compile. Forwarding headers rather than symbolic links: a Windows host without the right to
# make links configures the same tree.
#
# velloran_expose(<target> <INTERFACE|PUBLIC> <base folder> <path>...): each path, relative to
# the base folder, a header or a folder of headers, becomes visible under the same path.
function(velloran_expose target scope base)
    set(root "${PROJECT_BINARY_DIR}/layer-headers/${target}")
    set(headers)
    foreach(path IN LISTS ARGN)
        if(IS_DIRECTORY "${base}/${path}")
            # Re-globbed at each build, so a header added to a layer is seen without a reconfigure.
            file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE "${base}" "${base}/${path}/*.h")
            list(APPEND headers ${found})
        else()
            list(APPEND headers "${path}")
        endif()
    endforeach()
    # A header gone from the source takes its forwarding header with it.
    file(GLOB_RECURSE forwarded RELATIVE "${root}" "${root}/*.h")
    foreach(stale IN LISTS forwarded)
        if(NOT stale IN_LIST headers)
            file(REMOVE "${root}/${stale}")
        endif()
    endforeach()
    foreach(header IN LISTS headers)
        # Written only when it changes, so a reconfigure rebuilds nothing.
        file(CONFIGURE OUTPUT "${root}/${header}"
             CONTENT "#pragma once\n#include \"${base}/${header}\"\n" @ONLY)
    endforeach()
    target_include_directories(${target} ${scope} "${root}")
endfunction()
