# Makes the installer bundle in OUT (see CMakeLists.txt for the layout). Run with
# cmake -P; the closure of shared libraries comes from file(GET_RUNTIME_DEPENDENCIES).
cmake_minimum_required(VERSION 3.25)

foreach(var OUT SETUP GRPCONV ENV_LIB QT_PLUGINS QT_TRANSLATIONS FONTS_CONF PATCHELF STRIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_bundle.cmake needs -D${var}=...")
  endif()
endforeach()

# The Qt plugins the installer loads: the X11 platform and what it loads in turn
# (input methods), and the image format of the program's icon. BMP is built in.
set(plugins
  platforms/libqxcb.so
  platforminputcontexts/libcomposeplatforminputcontextplugin.so
  platforminputcontexts/libibusplatforminputcontextplugin.so
  imageformats/libqico.so)
# The font the form library maps "ＭＳ Ｐゴシック" to, and its license.
set(font /usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf)
set(font_docs /usr/share/doc/fonts-ipafont-gothic)

set(files ${OUT}/setup-files)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${files}/lib ${files}/fonts ${files}/fontconfig ${files}/translations)

# Every ELF file of the bundle, with the run path it gets: the folder it lies in,
# relative to the shared libraries' folder.
set(elf_files)
function(add_elf source destination origin_to_lib)
  file(COPY_FILE ${source} ${destination} ONLY_IF_DIFFERENT)
  set_property(GLOBAL APPEND PROPERTY bundle_elves "${destination}|${origin_to_lib}")
endfunction()

add_elf(${SETUP} ${OUT}/Setup "setup-files/lib")
add_elf(${GRPCONV} ${files}/grpconv "lib")
get_filename_component(env_name ${ENV_LIB} NAME)
add_elf(${ENV_LIB} ${files}/lib/${env_name} "")
execute_process(COMMAND ${STRIP} ${OUT}/Setup ${files}/grpconv ${files}/lib/${env_name} COMMAND_ERROR_IS_FATAL ANY)

set(modules)
foreach(plugin IN LISTS plugins)
  if(NOT EXISTS ${QT_PLUGINS}/${plugin})
    message(FATAL_ERROR "Qt plugin ${QT_PLUGINS}/${plugin} is missing")
  endif()
  get_filename_component(sub ${plugin} DIRECTORY)
  file(MAKE_DIRECTORY ${files}/plugins/${sub})
  add_elf(${QT_PLUGINS}/${plugin} ${files}/plugins/${plugin} "../../lib")
  list(APPEND modules ${QT_PLUGINS}/${plugin})
endforeach()

# The C library and its loader come from the machine the medium runs on: they are
# the one part of the closure every Linux desktop has, and a program must use the
# machine's own loader.
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${SETUP} ${GRPCONV}
  LIBRARIES ${ENV_LIB}
  MODULES ${modules}
  RESOLVED_DEPENDENCIES_VAR resolved
  UNRESOLVED_DEPENDENCIES_VAR unresolved
  PRE_EXCLUDE_REGEXES
    "^ld-linux" "^libc\\.so" "^libm\\.so" "^libdl\\.so" "^libpthread\\.so" "^librt\\.so"
    "^libresolv\\.so" "^libutil\\.so" "^libanl\\.so" "^libnsl\\.so" "^linux-vdso"
  POST_EXCLUDE_FILES ${ENV_LIB})
if(unresolved)
  message(FATAL_ERROR "the installer needs libraries this machine does not have: ${unresolved}")
endif()
set(real_paths)
foreach(library IN LISTS resolved)
  get_filename_component(name ${library} NAME)
  get_filename_component(real ${library} REALPATH)
  add_elf(${real} ${files}/lib/${name} "")
  list(APPEND real_paths ${real})
endforeach()

# The libraries' licenses (Qt's LGPL among them ask for their text to travel with
# the libraries): the copyright file of every Debian package a library came from.
find_program(DPKG_QUERY dpkg-query)
if(DPKG_QUERY)
  set(queries)
  foreach(real IN LISTS real_paths)
    # Debian registers some libraries under /lib, which is /usr/lib on a merged /usr.
    string(REGEX REPLACE "^/usr/lib/" "/lib/" other ${real})
    list(APPEND queries ${real} ${other})
  endforeach()
  list(REMOVE_DUPLICATES queries)
  execute_process(COMMAND ${DPKG_QUERY} --search ${queries} OUTPUT_VARIABLE owners ERROR_QUIET)
  string(REGEX MATCHALL "[^\n]+" lines "${owners}")
  set(packages)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":.*" "" package "${line}")
    list(APPEND packages ${package})
  endforeach()
  list(REMOVE_DUPLICATES packages)
  file(MAKE_DIRECTORY ${files}/licenses)
  foreach(package IN LISTS packages ITEMS fonts-ipafont-gothic)
    if(EXISTS /usr/share/doc/${package}/copyright)
      file(COPY_FILE /usr/share/doc/${package}/copyright ${files}/licenses/${package}.copyright)
    endif()
  endforeach()
endif()

# Every file finds its libraries through its own run path, so that a library found
# by another library's request is looked for in the bundle too.
get_property(elves GLOBAL PROPERTY bundle_elves)
foreach(entry IN LISTS elves)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(LENGTH parts count)
  set(relative "")
  if(count GREATER 1)
    list(GET parts 1 relative)
  endif()
  if(relative STREQUAL "")
    set(rpath "$ORIGIN")
  else()
    set(rpath "$ORIGIN/${relative}")
  endif()
  file(CHMOD ${file} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  execute_process(COMMAND ${PATCHELF} --force-rpath --set-rpath "${rpath}" ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
execute_process(COMMAND ${PATCHELF} --add-needed ${env_name} ${OUT}/Setup COMMAND_ERROR_IS_FATAL ANY)

foreach(catalogue qtbase_ja.qm qt_ja.qm)
  if(EXISTS ${QT_TRANSLATIONS}/${catalogue})
    file(COPY_FILE ${QT_TRANSLATIONS}/${catalogue} ${files}/translations/${catalogue})
  endif()
endforeach()
if(NOT EXISTS ${files}/translations/qtbase_ja.qm)
  message(FATAL_ERROR "Qt's Japanese catalogue qtbase_ja.qm is missing in ${QT_TRANSLATIONS}")
endif()

foreach(needed ${font} ${font_docs}/copyright ${font_docs}/Readme_IPAfont00303.txt)
  if(NOT EXISTS ${needed})
    message(FATAL_ERROR "${needed} is missing (fonts-ipafont-gothic)")
  endif()
endforeach()
file(COPY_FILE ${font} ${files}/fonts/ipagp.ttf)
file(COPY_FILE ${font_docs}/copyright ${files}/fonts/IPA_Font_License.txt)
file(COPY_FILE ${font_docs}/Readme_IPAfont00303.txt ${files}/fonts/Readme_IPAfont00303.txt)
file(COPY_FILE ${FONTS_CONF} ${files}/fontconfig/fonts.conf)
