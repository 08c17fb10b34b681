# Art, sounds, fonts, skeletons, effects: the resource root and the resource package.
#
# Shipped resource root (${VEXBOLT_RESOURCE_DIR}): img/ (the first atlas, the loading skeleton, Default.png, Default_logo.png and
# bg_splash.png) and fonts/. Everything else is staged unpacked under ${CMAKE_BINARY_DIR}/packages/ (res/, sound/,
# objects/) exactly as the resource package unpacks on a device, and zipped into packages/resource.zip with its
# version file; packages/models/ (staged by content_models) goes into packages/model.zip the same way.
# Every step is a custom command with its inputs and outputs, so a rebuild redoes only what changed.

set(ART_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
set(VEXBOLT_PACKAGES_DIR "${CMAKE_BINARY_DIR}/packages")
if(NOT VEXBOLT_MODELS_STAGE_DIR)
    set(VEXBOLT_MODELS_STAGE_DIR "${VEXBOLT_PACKAGES_DIR}/models")
endif()
set(ART_IMG_DIR "${VEXBOLT_RESOURCE_DIR}/img")
set(ART_FONTS_DIR "${VEXBOLT_RESOURCE_DIR}/fonts")
set(ART_RES_DIR "${VEXBOLT_PACKAGES_DIR}/res")
set(ART_SOUND_DIR "${VEXBOLT_PACKAGES_DIR}/sound")
set(ART_OBJECTS_DIR "${VEXBOLT_PACKAGES_DIR}/objects")
set(ART_CACHE_DIR "${CMAKE_BINARY_DIR}/art-cache")
file(MAKE_DIRECTORY "${ART_IMG_DIR}" "${ART_FONTS_DIR}" "${ART_RES_DIR}" "${ART_SOUND_DIR}" "${ART_OBJECTS_DIR}"
     "${ART_CACHE_DIR}/sound" "${VEXBOLT_MODELS_STAGE_DIR}")

# Fonts: the game's two TrueType files, and the only fonts the SVG text art may use.
find_file(ART_FONT_SANS LiberationSans-Regular.ttf PATHS /usr/share/fonts/truetype/liberation REQUIRED NO_DEFAULT_PATH)
find_file(ART_FONT_DISPLAY Dosis-ExtraBold.otf PATHS /usr/share/fonts/opentype/dosis REQUIRED NO_DEFAULT_PATH)
set(ART_FONT_ARGS --font "${ART_FONT_DISPLAY}" --font "${ART_FONT_SANS}")
find_program(ART_LAME lame REQUIRED)

set(ART_SHIPPED "")
set(ART_PACKAGED "")

add_custom_command(
    OUTPUT "${ART_FONTS_DIR}/arial.ttf" "${ART_FONTS_DIR}/SFUDINENGALT.TTF" "${ART_FONTS_DIR}/LICENSE-LiberationSans.txt"
           "${ART_FONTS_DIR}/LICENSE-Dosis.txt"
    COMMAND ${CMAKE_COMMAND} -E copy "${ART_FONT_SANS}" "${ART_FONTS_DIR}/arial.ttf"
    COMMAND ${CMAKE_COMMAND} -E copy "${ART_FONT_DISPLAY}" "${ART_FONTS_DIR}/SFUDINENGALT.TTF"
    COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/fonts-liberation/copyright
            "${ART_FONTS_DIR}/LICENSE-LiberationSans.txt"
    COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/fonts-dosis/copyright "${ART_FONTS_DIR}/LICENSE-Dosis.txt"
    DEPENDS "${ART_FONT_SANS}" "${ART_FONT_DISPLAY}"
    COMMENT "Copying the game's fonts and their licences"
    VERBATIM)
list(APPEND ART_SHIPPED "${ART_FONTS_DIR}/arial.ttf" "${ART_FONTS_DIR}/SFUDINENGALT.TTF")

# Atlases: the map names each atlas's frames; read at configure time for the dependencies.
set(ART_MAP "${ART_SOURCE_DIR}/art/atlases.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ART_MAP}")
file(STRINGS "${ART_MAP}" _art_map_lines)
set(_art_atlases "")
foreach(_line IN LISTS _art_map_lines)
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "" OR _line MATCHES "^#")
        continue()
    endif()
    if(_line MATCHES "^\\[(.+)\\]$")
        set(_atlas "${CMAKE_MATCH_1}")
        list(APPEND _art_atlases "${_atlas}")
        set(_art_svgs_${_atlas} "")
    else()
        string(REGEX REPLACE "\\.png$" ".svg" _svg "${_line}")
        list(APPEND _art_svgs_${_atlas} "${ART_SOURCE_DIR}/art/frames/${_svg}")
    endif()
endforeach()
foreach(_atlas IN LISTS _art_atlases)
    if(_atlas STREQUAL "vexbolt_texture_0")
        set(_dir "${ART_IMG_DIR}")
        set(_list ART_SHIPPED)
    else()
        set(_dir "${ART_RES_DIR}")
        set(_list ART_PACKAGED)
    endif()
    add_custom_command(
        OUTPUT "${_dir}/${_atlas}.plist" "${_dir}/${_atlas}.png"
        COMMAND art_atlas atlas --map "${ART_MAP}" --atlas "${_atlas}" --svg-dir "${ART_SOURCE_DIR}/art/frames"
                --out "${_dir}" ${ART_FONT_ARGS}
        DEPENDS art_atlas "${ART_MAP}" ${_art_svgs_${_atlas}}
        COMMENT "Packing atlas ${_atlas}"
        VERBATIM)
    list(APPEND ${_list} "${_dir}/${_atlas}.plist" "${_dir}/${_atlas}.png")
endforeach()

# Standalone pictures of the splash and loading screens.
foreach(_picture Default Default_logo bg_splash)
    add_custom_command(
        OUTPUT "${ART_IMG_DIR}/${_picture}.png"
        COMMAND art_atlas picture --svg "${ART_SOURCE_DIR}/art/pictures/${_picture}.svg"
                --png "${ART_IMG_DIR}/${_picture}.png" ${ART_FONT_ARGS}
        DEPENDS art_atlas "${ART_SOURCE_DIR}/art/pictures/${_picture}.svg"
        COMMENT "Rendering ${_picture}.png"
        VERBATIM)
    list(APPEND ART_SHIPPED "${ART_IMG_DIR}/${_picture}.png")
endforeach()

# Skeletons: one folder per skeleton with NAME.skel and its part SVGs. The loading figure ships; the rest is packaged.
file(GLOB _skeleton_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${ART_SOURCE_DIR}/skeletons/*")
foreach(_skel_dir IN LISTS _skeleton_dirs)
    if(NOT IS_DIRECTORY "${_skel_dir}")
        continue()
    endif()
    get_filename_component(_name "${_skel_dir}" NAME)
    file(GLOB _parts CONFIGURE_DEPENDS "${_skel_dir}/parts/*.svg")
    if(_name STREQUAL "loading screen")
        set(_dir "${ART_IMG_DIR}")
        set(_list ART_SHIPPED)
    else()
        set(_dir "${ART_RES_DIR}")
        set(_list ART_PACKAGED)
    endif()
    add_custom_command(
        OUTPUT "${_dir}/${_name}.json" "${_dir}/${_name}.atlas" "${_dir}/${_name}.png"
        COMMAND art_skeleton "${_skel_dir}/${_name}.skel" "${_dir}" ${ART_FONT_ARGS}
        DEPENDS art_skeleton "${_skel_dir}/${_name}.skel" ${_parts}
        COMMENT "Building skeleton ${_name}"
        VERBATIM)
    list(APPEND ${_list} "${_dir}/${_name}.json" "${_dir}/${_name}.atlas" "${_dir}/${_name}.png")
endforeach()

# Particle files go with the atlases into res/, object definitions into objects/.
file(GLOB _particles CONFIGURE_DEPENDS "${ART_SOURCE_DIR}/particles/*.plist")
file(GLOB _objects CONFIGURE_DEPENDS "${ART_SOURCE_DIR}/objects/*.json")
foreach(_file IN LISTS _particles _objects)
    get_filename_component(_base "${_file}" NAME)
    if(_file MATCHES "\\.plist$")
        set(_out "${ART_RES_DIR}/${_base}")
    else()
        set(_out "${ART_OBJECTS_DIR}/${_base}")
    endif()
    add_custom_command(
        OUTPUT "${_out}"
        COMMAND ${CMAKE_COMMAND} -E copy "${_file}" "${_out}"
        DEPENDS "${_file}"
        VERBATIM)
    list(APPEND ART_PACKAGED "${_out}")
endforeach()

# Sounds: each recipe is synthesised to WAV (kept in art-cache/) and encoded to MP3, at LAME's
# variable rate -V 4: its bits go where the sound needs them, so the files are a quarter smaller than
# at a fixed 112 kbit/s and no further from the synthesised sound (a package crosses the network).
file(GLOB _sounds CONFIGURE_DEPENDS "${ART_SOURCE_DIR}/sounds/*.sound")
foreach(_recipe IN LISTS _sounds)
    get_filename_component(_name "${_recipe}" NAME_WE)
    set(_wav "${ART_CACHE_DIR}/sound/${_name}.wav")
    add_custom_command(
        OUTPUT "${ART_SOUND_DIR}/${_name}.mp3"
        COMMAND art_sound "${_recipe}" "${_wav}"
        COMMAND "${ART_LAME}" --quiet --noreplaygain -V 4 "${_wav}" "${ART_SOUND_DIR}/${_name}.mp3"
        DEPENDS art_sound "${_recipe}"
        COMMENT "Synthesising ${_name}.mp3"
        VERBATIM)
    list(APPEND ART_PACKAGED "${ART_SOUND_DIR}/${_name}.mp3")
endforeach()

add_custom_target(art_shipped ALL DEPENDS ${ART_SHIPPED})

# The resource package: res/, sound/ and objects/ with a version file.
add_custom_command(
    OUTPUT "${VEXBOLT_PACKAGES_DIR}/resource.zip" "${VEXBOLT_PACKAGES_DIR}/resource_version.txt"
    COMMAND art_package "${VEXBOLT_PACKAGES_DIR}/resource.zip" "${VEXBOLT_PACKAGES_DIR}/resource_version.txt"
            "${VEXBOLT_PACKAGES_DIR}" res sound objects
    DEPENDS art_package ${ART_PACKAGED}
    COMMENT "Zipping the resource package"
    VERBATIM)
add_custom_target(art_resource_package ALL DEPENDS "${VEXBOLT_PACKAGES_DIR}/resource.zip")

# The model package: its files are staged by the content tools, so it is re-zipped on every build, and only
# rewritten when its content changed.
add_custom_target(art_model_package ALL
    COMMAND art_package --if-changed "${VEXBOLT_PACKAGES_DIR}/model.zip" "${VEXBOLT_PACKAGES_DIR}/model_version.txt"
            "${VEXBOLT_PACKAGES_DIR}" models
    BYPRODUCTS "${VEXBOLT_PACKAGES_DIR}/model.zip" "${VEXBOLT_PACKAGES_DIR}/model_version.txt"
    DEPENDS art_package
    COMMENT "Zipping the model package"
    VERBATIM)
if(TARGET content_models)
    add_dependencies(art_model_package content_models)
endif()
