# The module's own resources: the type library and the version block, bound
# into one resource script, ZeloFilter.rc, with the property pages' resources.

# The type library. widl compiles the IDL's library block but copies IUnknown,
# GUID and a nameless record from unknwn.idl into it and points the coclass at
# its copy; tlbrelink, run under Wine, rewrites it with CreateTypeLib2 so that
# it holds only IZeloRenderConfig and ZeloRenderer and takes IUnknown from
# stdole2. Both read the stdole2.tlb that Wine installs.
find_file(ZELO_STDOLE2_TLB stdole2.tlb
  PATHS /usr/lib/i386-linux-gnu/wine/i386-windows
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZELO_STDOLE2_TLB)
  message(FATAL_ERROR "stdole2.tlb of Wine (package wine32) not found")
endif()
get_filename_component(ZELO_STDOLE2_DIR ${ZELO_STDOLE2_TLB} DIRECTORY)

# widl making a type library; the tests make their own with it too.
set(ZELO_WIDL_TYPELIB i686-w64-mingw32-widl -I${WINE_IDL_INCLUDE} -L${ZELO_STDOLE2_DIR} -t
  CACHE INTERNAL "widl command that compiles a type library")
add_custom_command(
  OUTPUT ${ZELO_IDL_OUT}/ZeloFilter_widl.tlb
  COMMAND ${ZELO_WIDL_TYPELIB} -o ${ZELO_IDL_OUT}/ZeloFilter_widl.tlb ${ZELO_IDL}
  DEPENDS ${ZELO_IDL}
  COMMENT "widl -t ZeloFilter.idl"
  VERBATIM)

# The tests run tlbrelink on widl's library themselves.
set(ZELO_WIDL_TLB ${ZELO_IDL_OUT}/ZeloFilter_widl.tlb CACHE INTERNAL "widl's type library, before tlbrelink")

add_executable(zelo_tlbrelink tlbrelink.cpp)
zelo_warnings(zelo_tlbrelink)
target_link_options(zelo_tlbrelink PRIVATE -municode)
target_link_libraries(zelo_tlbrelink PRIVATE oleaut32 ole32 uuid)

# The interface's type-library version is not among its IDL attributes (the
# interface block is shared with the generated C++ header), so it is given here.
# Wine maps the host's root to drive Z:.
add_custom_command(
  OUTPUT ${ZELO_IDL_OUT}/ZeloFilter.tlb
  COMMAND zelo_tlbrelink ZeloFilter_widl.tlb Z:${ZELO_STDOLE2_TLB} ZeloFilter.tlb IZeloRenderConfig=1.0
  DEPENDS zelo_tlbrelink ${ZELO_IDL_OUT}/ZeloFilter_widl.tlb
  WORKING_DIRECTORY ${ZELO_IDL_OUT}
  COMMENT "Relinking the type library against stdole2"
  VERBATIM)

# The legal notice of the version block, a build setting, as a resource string.
string(REPLACE "\\" "\\\\" ZELO_LEGAL_NOTICE_RC "${ZELO_LEGAL_NOTICE}")
string(REPLACE "\"" "\"\"" ZELO_LEGAL_NOTICE_RC "${ZELO_LEGAL_NOTICE_RC}")
file(CONFIGURE OUTPUT ${ZELO_IDL_OUT}/zelo_legal_notice.h
  CONTENT "#define ZELO_LEGAL_NOTICE_TEXT \"@ZELO_LEGAL_NOTICE_RC@\"\n"
  @ONLY)

# ZeloFilter.rc compiled on its own; the module links the objects.
set(ZELO_MODULE_RC ${CMAKE_CURRENT_SOURCE_DIR}/ZeloFilter.rc)
add_library(zelo_module_res OBJECT ${ZELO_MODULE_RC})
target_include_directories(zelo_module_res PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${ZELO_IDL_OUT}
  ${ZELO_PAGES_RC_INCLUDE_DIRS})
set_source_files_properties(${ZELO_MODULE_RC} PROPERTIES OBJECT_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/version.rc;${ZELO_IDL_OUT}/zelo_legal_notice.h;${ZELO_IDL_OUT}/ZeloFilter.tlb;${ZELO_PAGES_RC};${ZELO_PAGES_RC_DEPENDS}")
add_dependencies(zelo_module_res zelo_pages_bitmaps)
