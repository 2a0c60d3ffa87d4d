# libxml2, the schema check's XML parser, as the target LibXml2::LibXml2.
#
# A native build links Debian's package (libxml2-dev). A cross-build has no libxml2 for its
# target: it compiles the sources that VERIFAX_LIBXML2_SOURCE names (Debian's source
# package, which scripts/libxml2-source.sh unpacks) into a static library, so that the
# programs carry the parser and the installer ships nothing more.
set(VERIFAX_LIBXML2_SOURCE "" CACHE PATH
    "libxml2 sources to build into the programs; empty: the installed libxml2")

# Builds libxml2 from SOURCE inside this build, as a static library. The schema check uses
# its SAX2 push parser and its XSD regular expressions (with the Unicode tables). Left out,
# as of no use to it and needing other libraries or the network: iconv and ICU (the check
# hands the parser UTF-8 that the engine decoded), lzma and zlib (no compressed input),
# HTTP and FTP (nothing is fetched), loadable modules, Python, libxml2's programs and
# tests. Thread support stays, as in Debian's build: the desktop program is to check in a
# worker thread, and the parser's per-thread state then behaves as it does on Linux.
function(verifax_build_libxml2 source)
  if(NOT EXISTS "${source}/CMakeLists.txt" OR NOT EXISTS "${source}/include/libxml/parser.h")
    message(FATAL_ERROR "VERIFAX_LIBXML2_SOURCE=${source} is not a libxml2 source tree "
                        "(scripts/libxml2-source.sh unpacks Debian's)")
  endif()
  # Normal variables, seen by libxml2's option() calls (policy CMP0077) and gone after this
  # function: the rest of the build keeps its own BUILD_SHARED_LIBS.
  set(BUILD_SHARED_LIBS OFF)
  foreach(feature ICONV ICU LZMA ZLIB HTTP FTP MODULES PYTHON PROGRAMS TESTS)
    set(LIBXML2_WITH_${feature} OFF)
  endforeach()
  # EXCLUDE_FROM_ALL: built only as far as something links it, and none of libxml2's own
  # install rules (headers, static library, manuals) reach `cmake --install` or CPack.
  add_subdirectory("${source}" "${CMAKE_BINARY_DIR}/libxml2" EXCLUDE_FROM_ALL)
  # Those rules still name their components (development, documentation), and CPack would
  # offer them as parts to choose in the installer: the packages stay one whole, made of
  # what this project installs. (libxml2 includes CPack too; this project's settings,
  # written after, are the ones CPack reads.)
  set(CPACK_MONOLITHIC_INSTALL ON PARENT_SCOPE)
  # libxml2 gives LIBXML_STATIC to those who link it; the library itself needs it as well,
  # or on Windows its objects declare every function dllexport and the programs that link
  # them export libxml2's whole interface.
  target_compile_definitions(LibXml2 PUBLIC LIBXML_STATIC)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # Another project's code: this project's warning options are not for it (the C
    # compiler is of the C++ compiler's family; C is enabled in libxml2's folder only).
    target_compile_options(LibXml2 PRIVATE $<$<COMPILE_LANGUAGE:C>:-w>)
  endif()
endfunction()

if(NOT TARGET LibXml2::LibXml2)
  if(VERIFAX_LIBXML2_SOURCE)
    verifax_build_libxml2("${VERIFAX_LIBXML2_SOURCE}")
  else()
    find_package(LibXml2)
    if(NOT LibXml2_FOUND)
      message(FATAL_ERROR
        "libxml2 not found: install Debian's libxml2-dev (scripts/install-deps.sh) or, for "
        "a build for another system, set VERIFAX_LIBXML2_SOURCE to libxml2's sources "
        "(scripts/libxml2-source.sh unpacks Debian's)")
    endif()
  endif()
endif()
