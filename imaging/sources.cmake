# The resize's sources, for the library and for the fuzz targets that build it
# themselves. Paths are relative to this folder.
set(ZELO_IMAGING_SOURCES
  resize_dispatch.cpp
  resize_engine.cpp
  resize_plan.cpp
  resize_reduce.cpp
  resize_kernels_scalar.cpp)
# Vector paths, x86 only: each function carries its own target attribute, so
# the rest of the build keeps the baseline instruction set.
set(ZELO_IMAGING_X86_SOURCES
  resize_kernels_x86.cpp
  resize_reduce_x86.cpp)

# zelo_imaging_sources(VAR): both lists as absolute paths.
function(zelo_imaging_sources var)
  set(all)
  foreach(source ${ZELO_IMAGING_SOURCES} ${ZELO_IMAGING_X86_SOURCES})
    list(APPEND all ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${source})
  endforeach()
  set(${var} ${all} PARENT_SCOPE)
endfunction()
