# libxml2, the schema check's XML parser: Debian's package (libxml2-dev) in a native build.
if(NOT TARGET LibXml2::LibXml2)
  find_package(LibXml2 REQUIRED)
endif()
