# Resources of the property pages: string table, dialog templates 5 and 602,
# bitmaps 109 and 202 (drawn at build time by make_page_bitmaps.py).
#
# A binary carries them in one of two ways (never both: the ids would clash):
# - The module's own resource script writes `#include "pages.rc"`. Its target
#   then needs, for that .rc file:
#     target_include_directories(<target> PRIVATE ${ZELO_PAGES_RC_INCLUDE_DIRS})
#     set_source_files_properties(<rc> PROPERTIES OBJECT_DEPENDS "${ZELO_PAGES_RC_DEPENDS}")
#     add_dependencies(<target> zelo_pages_bitmaps)
#   (windres finds the bitmap files through the include directories.)
# - A test program links the OBJECT library `zelo_pages_res`, which is
#   pages.rc compiled alone (resources in a static library would not be
#   pulled into a link).
set(ZELO_PAGES_RC ${CMAKE_CURRENT_SOURCE_DIR}/pages.rc CACHE INTERNAL "Resource script of the property pages")
set(ZELO_PAGES_BITMAP_DIR ${CMAKE_CURRENT_BINARY_DIR}/page_bitmaps)
set(ZELO_PAGES_RC_DEPENDS
    ${ZELO_PAGES_BITMAP_DIR}/about_logo.bmp
    ${ZELO_PAGES_BITMAP_DIR}/separator.bmp
    ${CMAKE_CURRENT_SOURCE_DIR}/resource.h
    CACHE INTERNAL "Files the pages' resources are compiled from")
set(ZELO_PAGES_RC_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR} ${ZELO_PAGES_BITMAP_DIR}
    CACHE INTERNAL "Include directories for a resource script that includes pages.rc")

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${ZELO_PAGES_BITMAP_DIR}/about_logo.bmp ${ZELO_PAGES_BITMAP_DIR}/separator.bmp
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/make_page_bitmaps.py ${ZELO_PAGES_BITMAP_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_page_bitmaps.py
  COMMENT "Drawing the property pages' bitmaps"
  VERBATIM)
add_custom_target(zelo_pages_bitmaps
  DEPENDS ${ZELO_PAGES_BITMAP_DIR}/about_logo.bmp ${ZELO_PAGES_BITMAP_DIR}/separator.bmp)

add_library(zelo_pages_res OBJECT ${ZELO_PAGES_RC})
target_include_directories(zelo_pages_res PRIVATE ${ZELO_PAGES_RC_INCLUDE_DIRS})
set_source_files_properties(${ZELO_PAGES_RC} PROPERTIES OBJECT_DEPENDS "${ZELO_PAGES_RC_DEPENDS}")
add_dependencies(zelo_pages_res zelo_pages_bitmaps)

# The identifiers of resource.h for code that uses the pages' resources.
add_library(zelo_resource_ids INTERFACE)
target_include_directories(zelo_resource_ids INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
