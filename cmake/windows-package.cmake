# What the Windows build installs, and the settings of its installer (NSIS) and .zip;
# cmake/packaging.cmake adds what all packages share and brings in CPack.
#
# The layout is flat, as Windows programs have it: the two programs, Qt's libraries and
# the compiler's runtime beside them, Qt's plugins in platforms\ and styles\, Qt's own
# Portuguese texts in translations\.

install(TARGETS verifax-cli RUNTIME DESTINATION . COMPONENT verifax)
if(VERIFAX_BUILD_GUI)
  install(TARGETS verifax RUNTIME DESTINATION . COMPONENT verifax)

  # Qt's libraries and the plugins the desktop program loads, and no more.
  get_target_property(_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
  get_filename_component(_qt_bin "${_qt_core_dll}" DIRECTORY)
  get_filename_component(_qt_prefix "${_qt_bin}" DIRECTORY)
  install(FILES "${_qt_bin}/Qt6Core.dll" "${_qt_bin}/Qt6Gui.dll" "${_qt_bin}/Qt6Widgets.dll"
          DESTINATION . COMPONENT verifax)
  install(FILES "${_qt_prefix}/plugins/platforms/qwindows.dll" DESTINATION platforms
          COMPONENT verifax)
  install(FILES "${_qt_prefix}/plugins/styles/qwindowsvistastyle.dll" DESTINATION styles
          COMPONENT verifax)

  # Qt's own texts in Portuguese (the .qm files are the same on every system).
  set(VERIFAX_QT_TRANSLATIONS "/usr/share/qt6/translations" CACHE PATH
      "Folder that holds Qt's qtbase_pt*.qm")
  file(GLOB _qt_pt_translations "${VERIFAX_QT_TRANSLATIONS}/qtbase_pt*.qm")
  if(_qt_pt_translations)
    install(FILES ${_qt_pt_translations} DESTINATION translations COMPONENT verifax)
  endif()
endif()

# The compiler's runtime libraries (MinGW-w64), found beside the compiler.
if(MINGW)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                  OUTPUT_VARIABLE _libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                  OUTPUT_VARIABLE _libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_file(VERIFAX_WINPTHREAD_DLL libwinpthread-1.dll
            PATHS /usr/${_mingw}/lib /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH)
  foreach(_dll "${_libstdcxx}" "${_libgcc}" "${VERIFAX_WINPTHREAD_DLL}")
    if(NOT EXISTS "${_dll}")
      message(FATAL_ERROR "MinGW-w64 runtime library not found: ${_dll}")
    endif()
  endforeach()
  install(FILES "${_libstdcxx}" "${_libgcc}" "${VERIFAX_WINPTHREAD_DLL}" DESTINATION .
          COMPONENT verifax)
endif()

set(CPACK_PACKAGE_INSTALL_DIRECTORY "Verifax")
set(CPACK_PACKAGE_FILE_NAME "verifax-${PROJECT_VERSION}-win64")
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_SOURCE_DIR}/dist")
# The Start-menu entry.
set(CPACK_PACKAGE_EXECUTABLES "verifax;Verifax")
set(CPACK_NSIS_DISPLAY_NAME "Verifax ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Verifax")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit installer for 64-bit programs (NSIS builds 32-bit ones unless told).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_INSTALLED_ICON_NAME "verifax.exe")
set(CPACK_NSIS_MUI_FINISHPAGE_RUN "verifax.exe")
# What marks the programs as installed (see VERIFAX_INSTALLED_MARKER): written by the
# installer alone, so that the .zip, made from the same install rules, stays portable.
# Installed, the programs keep each user's settings in %APPDATA%\Verifax\ and never write
# into their own folder. The uninstaller removes the marker, and the settings file that
# versions before it kept beside the programs.
string(CONCAT CPACK_NSIS_EXTRA_INSTALL_COMMANDS
  "FileOpen $0 '$INSTDIR\\\\${VERIFAX_INSTALLED_MARKER}' w\n"
  "FileWrite $0 'Verifax was installed here: each user keeps their own settings in "
  "their own folder (APPDATA), never beside the programs.'\n"
  "FileClose $0")
string(CONCAT CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
  "Delete '$INSTDIR\\\\${VERIFAX_INSTALLED_MARKER}'\n"
  "Delete '$INSTDIR\\\\verifax.ini'")
# The installer is named ...-setup.exe; the .zip keeps the plain name.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/windows-package-config.cmake")
