# Each layer of the program is one target whose headers are seen as "<folder>/<Name>.h" by the
# targets that link it directly, and by no others: the layer's include root, in the build tree,
# holds links to its own folders or headers and nothing else. Links between layers are PRIVATE,
# so a header of a layer that a target does not link, an upward include above all, does not
# compile.
#
# velloran_expose(<target> <INTERFACE|PUBLIC> <base folder> <path>...): each path, relative to
# the base folder, becomes visible under the same path.
function(velloran_expose target scope base)
    set(root "${PROJECT_BINARY_DIR}/include-roots/${target}")
    foreach(path IN LISTS ARGN)
        cmake_path(GET path PARENT_PATH parent)
        file(MAKE_DIRECTORY "${root}/${parent}")
        file(CREATE_LINK "${base}/${path}" "${root}/${path}" SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} "${root}")
endfunction()
