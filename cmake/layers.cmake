# Layers of the library. Each layer is one target that compiles its own
# sources, reaches its own headers through its own include root and the
# headers of the layers it links, and no others: an include of a layer it
# may not use names a folder that is not on its path and fails to compile.
#
# A layer's headers are included as "<layer>/<header>.h". Its include root is
# a folder of the build tree holding one link, <layer> -> the layer's folder,
# so the root shows that layer alone (lib/ as a root would show every layer).

set(OXM_LAYER_ROOTS ${PROJECT_BINARY_DIR}/layer_roots)

# oxm_layer_root(TARGET NAME PATH [INTERFACE]): NAME/ in TARGET's public include
# root reaches PATH (a folder, or one header). The root is recorded for the
# unit-test twins, which reach every layer.
function(oxm_layer_root target name path)
  set(root ${OXM_LAYER_ROOTS}/${target})
  get_filename_component(parent ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${path} ${root}/${name} SYMBOLIC)
  set(scope PUBLIC)
  if(ARGN STREQUAL "INTERFACE")
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${root})
  set_property(GLOBAL APPEND PROPERTY OXM_ALL_LAYER_ROOTS ${root})
endfunction()

# oxm_layer(NAME SOURCES... [LINKS targets...] [USES targets...]): an object
# library of the library's layers. It sees the ports and the base always;
# LINKS are layers (or outside libraries) its own headers include, USES those
# only its sources include. Its objects go into the shared library and the
# unit-test twins (the system seam's excepted: see the root CMakeLists).
function(oxm_layer name)
  cmake_parse_arguments(L "NO_OBJECTS" "" "SOURCES;LINKS;USES" ${ARGN})
  add_library(${name} OBJECT ${L_SOURCES})
  target_link_libraries(${name} PUBLIC oxm_ports ${L_LINKS} PRIVATE ${L_USES})
  if(NOT name STREQUAL "oxm_base")
    target_link_libraries(${name} PUBLIC oxm_base)
  endif()
  if(NOT L_NO_OBJECTS)
    set_property(GLOBAL APPEND PROPERTY OXM_LAYER_TARGETS ${name})
  endif()
endfunction()
