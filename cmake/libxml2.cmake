# libxml2, the schema check's XML parser: Debian's package (libxml2-dev) in a native build.
if(NOT TARGET LibXml2::LibXml2)
  if(CMAKE_CROSSCOMPILING)
    find_package(LibXml2 QUIET)
  else()
    find_package(LibXml2 REQUIRED)
  endif()
endif()
