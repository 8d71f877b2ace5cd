# What `cmake --install` puts under its prefix (the Debian package is built from the same install).
#
# <prefix>/lib/vantorix3 is the program folder: both programs and the web engine module, and beside
# them relative links to the files that are the same on every architecture, which live in
# <prefix>/share/vantorix3 (the test bitmaps and chat.htm). The programs find everything beside
# their real executable, so the links make the folder whole. The commands in <prefix>/bin are
# relative links into the program folder; `vantorix3-own-folder` makes a program folder of the
# user's own. Manual pages and that command are written at install time, so that they name the
# folders of the prefix actually installed to (`cmake --install --prefix` may differ from the
# prefix configured).
set(INSTALL_PROGRAM_DIR lib/vantorix3)
set(INSTALL_DATA_DIR share/vantorix3)
file(RELATIVE_PATH DATA_FROM_PROGRAM_DIR /${INSTALL_PROGRAM_DIR} /${INSTALL_DATA_DIR})
file(RELATIVE_PATH PROGRAM_DIR_FROM_BIN /bin /${INSTALL_PROGRAM_DIR})

foreach(program IN ITEMS vantorix3 kestrom)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${INSTALL_PROGRAM_DIR})
  endif()
endforeach()
if(TARGET tkwebengine)
  install(TARGETS tkwebengine LIBRARY DESTINATION ${INSTALL_PROGRAM_DIR} RUNTIME DESTINATION ${INSTALL_PROGRAM_DIR})
endif()
if(TARGET tkscreencast)
  install(TARGETS tkscreencast LIBRARY DESTINATION ${INSTALL_PROGRAM_DIR})
endif()

if(WIN32)
  # Windows has no such split: the program folder holds the files themselves.
  install(FILES ${PROGRAM_FILES} DESTINATION ${INSTALL_PROGRAM_DIR})
  return()
endif()

install(FILES ${PROGRAM_FILES} DESTINATION ${INSTALL_DATA_DIR})

# The links are made once here and installed as they are.
set(LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${LINK_DIR}/bin ${LINK_DIR}/program)
foreach(program IN ITEMS vantorix3 kestrom)
  if(TARGET ${program})
    file(CREATE_LINK ${PROGRAM_DIR_FROM_BIN}/${program} ${LINK_DIR}/bin/${program} SYMBOLIC)
    install(FILES ${LINK_DIR}/bin/${program} DESTINATION bin)
  endif()
endforeach()
foreach(file IN LISTS PROGRAM_FILES)
  get_filename_component(name ${file} NAME)
  file(CREATE_LINK ${DATA_FROM_PROGRAM_DIR}/${name} ${LINK_DIR}/program/${name} SYMBOLIC)
  install(FILES ${LINK_DIR}/program/${name} DESTINATION ${INSTALL_PROGRAM_DIR})
endforeach()

# Desktop menu entries, their icons in the hicolor theme and the software centre metadata.
foreach(program IN ITEMS vantorix3 kestrom)
  if(TARGET ${program})
    install(FILES packaging/${program}.desktop DESTINATION share/applications)
    install(FILES packaging/${program}.metainfo.xml DESTINATION share/metainfo
      RENAME io.github.vantorix.${program}.metainfo.xml)
    foreach(size IN LISTS ICON_SIZES)
      install(FILES ${ASSET_DIR}/${program}-${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${program}.png)
    endforeach()
  endif()
endforeach()
install(FILES LICENSE DESTINATION share/doc/vantorix3)

# Written at install time from templates in packaging/: @PROGRAM_FOLDER@ and @DATA_FOLDER@ become
# the installed folders, @PROGRAM_DIR_FROM_BIN@ the program folder seen from <prefix>/bin. The
# manual pages are compressed without a name or a time in them, so every build makes the same files.
set(INSTALL_WORK_DIR ${CMAKE_BINARY_DIR}/install-time)
install(CODE "
  set(PROGRAM_FOLDER \"\${CMAKE_INSTALL_PREFIX}/${INSTALL_PROGRAM_DIR}\")
  set(DATA_FOLDER \"\${CMAKE_INSTALL_PREFIX}/${INSTALL_DATA_DIR}\")
  set(PROGRAM_DIR_FROM_BIN \"${PROGRAM_DIR_FROM_BIN}\")
  file(REMOVE_RECURSE \"${INSTALL_WORK_DIR}\")
  foreach(page IN ITEMS vantorix3.1 kestrom.1 vantorix3-own-folder.1)
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/\${page}.in\" \"${INSTALL_WORK_DIR}/\${page}\" @ONLY)
    execute_process(COMMAND gzip -9n \"${INSTALL_WORK_DIR}/\${page}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/vantorix3-own-folder.in\"
    \"${INSTALL_WORK_DIR}/vantorix3-own-folder\" @ONLY)
  file(INSTALL \"${INSTALL_WORK_DIR}/vantorix3.1.gz\" \"${INSTALL_WORK_DIR}/kestrom.1.gz\"
    \"${INSTALL_WORK_DIR}/vantorix3-own-folder.1.gz\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/man/man1\")
  file(INSTALL \"${INSTALL_WORK_DIR}/vantorix3-own-folder\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/bin\"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
")
