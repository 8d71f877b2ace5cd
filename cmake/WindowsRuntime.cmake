# What a Windows program folder holds beside the executables: Qt's libraries, its windows platform
# plugin and style, and the MinGW C++ runtime. Debian has no deployment tool for Windows, so the
# files are named here.

# The MinGW runtime libraries, where the compiler finds them.
set(WINDOWS_MINGW_RUNTIME)
foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  get_filename_component(path "${path}" REALPATH)
  list(APPEND WINDOWS_MINGW_RUNTIME ${path})
endforeach()

# windows_runtime(target folder [PLATFORMS plugin-target...] [LIBRARIES qt-target...]): `target`
# copies Qt's libraries, the named platform plugins, the style and the MinGW runtime into `folder`.
function(windows_runtime target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PLATFORMS;LIBRARIES")
  set(libraries Qt6::Core Qt6::Gui Qt6::Widgets ${arg_LIBRARIES})
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/platforms ${folder}/styles)
  foreach(library IN LISTS libraries)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${library}> ${folder}/)
  endforeach()
  foreach(plugin IN LISTS arg_PLATFORMS)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${plugin}> ${folder}/platforms/)
  endforeach()
  list(APPEND commands
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> ${folder}/styles/
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WINDOWS_MINGW_RUNTIME} ${folder}/)
  add_custom_target(${target} ALL ${commands} VERBATIM)
endfunction()
