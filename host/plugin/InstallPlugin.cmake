# Installs the plug-in for the current user: the bundle into ~/.vst3, and the packed
# data archive and the editor's skin folder into the product's data folder
# ($VANTOR_FX_DATA_DIR, else $XDG_DATA_HOME/Lumenwave/Vantor FX, else
# ~/.local/share/Lumenwave/Vantor FX).
#
#   cmake -DVANTOR_BUNDLE_BINARY=<.../Vantor FX.vst3/Contents/x86_64-linux/Vantor FX.so>
#         [-DVANTOR_ARCHIVE=<data.zntz>] [-DVANTOR_SKIN=<skin folder>] -P InstallPlugin.cmake

if(NOT VANTOR_BUNDLE_BINARY OR NOT EXISTS "${VANTOR_BUNDLE_BINARY}")
  message(FATAL_ERROR "The bundle is not built: '${VANTOR_BUNDLE_BINARY}'")
endif()
if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
  message(FATAL_ERROR "HOME is not set: no user folder to install into")
endif()

# ".../Vantor FX.vst3/Contents/x86_64-linux/Vantor FX.so" -> ".../Vantor FX.vst3"
get_filename_component(bundle "${VANTOR_BUNDLE_BINARY}" DIRECTORY)
get_filename_component(bundle "${bundle}" DIRECTORY)
get_filename_component(bundle "${bundle}" DIRECTORY)
get_filename_component(bundle_name "${bundle}" NAME)

set(vst3_folder "$ENV{HOME}/.vst3")
# A stale bundle of an earlier build must not keep files the new one no longer has.
file(REMOVE_RECURSE "${vst3_folder}/${bundle_name}")
file(MAKE_DIRECTORY "${vst3_folder}")
file(COPY "${bundle}" DESTINATION "${vst3_folder}")
message(STATUS "Installed ${vst3_folder}/${bundle_name}")

if(DEFINED ENV{VANTOR_FX_DATA_DIR} AND NOT "$ENV{VANTOR_FX_DATA_DIR}" STREQUAL "")
  set(data_folder "$ENV{VANTOR_FX_DATA_DIR}")
elseif(DEFINED ENV{XDG_DATA_HOME} AND NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
  set(data_folder "$ENV{XDG_DATA_HOME}/Lumenwave/Vantor FX")
else()
  set(data_folder "$ENV{HOME}/.local/share/Lumenwave/Vantor FX")
endif()

if(VANTOR_ARCHIVE AND EXISTS "${VANTOR_ARCHIVE}")
  file(MAKE_DIRECTORY "${data_folder}")
  file(COPY_FILE "${VANTOR_ARCHIVE}" "${data_folder}/data.zntz")
  message(STATUS "Installed ${data_folder}/data.zntz")
else()
  message(STATUS "No packed data archive to install into ${data_folder}")
endif()

if(VANTOR_SKIN AND IS_DIRECTORY "${VANTOR_SKIN}")
  # A skin of an earlier install must not keep files the new one no longer has.
  file(REMOVE_RECURSE "${data_folder}/skin")
  file(MAKE_DIRECTORY "${data_folder}/skin")
  file(COPY "${VANTOR_SKIN}/" DESTINATION "${data_folder}/skin")
  message(STATUS "Installed ${data_folder}/skin")
endif()
