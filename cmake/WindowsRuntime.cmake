# What a Windows program folder holds beside the executables: Qt's libraries, its windows platform
# plugin and style, and the MinGW C++ runtime. Debian has no deployment tool for Windows, so the
# files are named here. Everything in the folder is a release binary without its debug sections:
# the executables keep theirs in separate files (windows_split_debug), the libraries' are left in
# the originals (the Qt cache, Debian's MinGW packages).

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
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "The Windows program folder needs the MinGW objcopy (binutils-mingw-w64-x86-64)")
endif()
# objcopy writes the time it runs into a PE file's header unless SOURCE_DATE_EPOCH names one: the
# files it writes carry 0, as the linker's do with --no-insert-timestamp.
set(WINDOWS_OBJCOPY ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})

# windows_runtime(target folder [PLATFORMS plugin-target...] [LIBRARIES qt-target...]
#                 [FILES variable]): `target` puts Qt's libraries, the named platform plugins, the
# style and the MinGW runtime into `folder`, without their debug sections. `variable` gets their
# paths in the folder (generator expressions).
function(windows_runtime target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "FILES" "PLATFORMS;LIBRARIES")
  set(libraries Qt6::Core Qt6::Gui Qt6::Widgets ${arg_LIBRARIES})
  # Each file as its source and its path in the folder.
  set(sources)
  set(files)
  foreach(library IN LISTS libraries)
    list(APPEND sources $<TARGET_FILE:${library}>)
    list(APPEND files $<TARGET_FILE_NAME:${library}>)
  endforeach()
  foreach(plugin IN LISTS arg_PLATFORMS)
    list(APPEND sources $<TARGET_FILE:${plugin}>)
    list(APPEND files platforms/$<TARGET_FILE_NAME:${plugin}>)
  endforeach()
  list(APPEND sources $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>)
  list(APPEND files styles/$<TARGET_FILE_NAME:Qt6::QWindowsVistaStylePlugin>)
  foreach(dll IN LISTS WINDOWS_MINGW_RUNTIME)
    get_filename_component(name ${dll} NAME)
    list(APPEND sources ${dll})
    list(APPEND files ${name})
  endforeach()
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/platforms ${folder}/styles)
  foreach(source file IN ZIP_LISTS sources files)
    list(APPEND commands COMMAND ${WINDOWS_OBJCOPY} --strip-debug ${source} ${folder}/${file})
  endforeach()
  add_custom_target(${target} ALL ${commands} VERBATIM)
  if(arg_FILES)
    set(${arg_FILES} ${files} PARENT_SCOPE)
  endif()
endfunction()

# windows_split_debug(target debug-folder): after each link the executable's debug sections move to
# debug-folder/<name>.debug, and the executable keeps only a link to that file (its name and
# checksum), which a debugger follows when the file is put beside the executable. The linker
# writes no time stamp into the executable, so that the same source links to the same bytes.
function(windows_split_debug target folder)
  target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
  set(debug ${folder}/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${WINDOWS_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug}
    COMMAND ${WINDOWS_OBJCOPY} --strip-all --add-gnu-debuglink=${debug} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
