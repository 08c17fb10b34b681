# Content files and word lists: encrypted into the models/ folder of the model package.
#
# vexbolt-content pack-models checks the plain sources, encrypts every content file and every word
# file named by LanguageModel.json with the content key of config/game.json, and copies
# LanguageModel.json as it is. The staged folder doubles as an unpacked models/ folder for local
# runs. The settings file itself is copied into the resource root.

set(VEXBOLT_CONTENT_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/content")
set(VEXBOLT_WORDS_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/words")
set(VEXBOLT_SETTINGS_FILE "${PROJECT_SOURCE_DIR}/config/game.json")
set(VEXBOLT_MODELS_STAGE_DIR "${CMAKE_BINARY_DIR}/packages/models"
    CACHE INTERNAL "Staged models/ folder of the model package (encrypted content and word files)")

set(_content_files HeroModel.json ShopModel.json GameConfig.json LanguageModel.json LevelModel.json)

# Word files named by the language list; re-read whenever the list changes.
set(_language_list "${VEXBOLT_CONTENT_SOURCE_DIR}/LanguageModel.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_language_list}")
file(READ "${_language_list}" _language_json)
string(JSON _language_count LENGTH "${_language_json}")
set(_word_files "")
if(_language_count GREATER 0)
    math(EXPR _last "${_language_count} - 1")
    foreach(_i RANGE ${_last})
        string(JSON _file GET "${_language_json}" ${_i} file)
        list(APPEND _word_files "${_file}")
    endforeach()
endif()

set(_inputs "")
set(_outputs "")
foreach(_f ${_content_files})
    list(APPEND _inputs "${VEXBOLT_CONTENT_SOURCE_DIR}/${_f}")
    list(APPEND _outputs "${VEXBOLT_MODELS_STAGE_DIR}/${_f}")
endforeach()
foreach(_f ${_word_files})
    list(APPEND _inputs "${VEXBOLT_WORDS_SOURCE_DIR}/${_f}")
    list(APPEND _outputs "${VEXBOLT_MODELS_STAGE_DIR}/${_f}")
endforeach()

add_custom_command(
    OUTPUT ${_outputs}
    COMMAND vexbolt-content pack-models --config "${VEXBOLT_SETTINGS_FILE}" --words "${VEXBOLT_WORDS_SOURCE_DIR}"
            "${VEXBOLT_CONTENT_SOURCE_DIR}" "${VEXBOLT_MODELS_STAGE_DIR}"
    DEPENDS ${_inputs} "${VEXBOLT_SETTINGS_FILE}" vexbolt-content
    COMMENT "Encrypting content and word files into packages/models"
    VERBATIM)

# A private key staged by an older build never stays in the resources that get installed.
file(REMOVE_RECURSE "${VEXBOLT_RESOURCE_DIR}/store")
# The staged settings are the source's as they are. No store key is staged: the game server signs
# and checks the sandbox store's receipts with a key of its own.
add_custom_command(
    OUTPUT "${VEXBOLT_RESOURCE_DIR}/config/game.json"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VEXBOLT_RESOURCE_DIR}/config"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${VEXBOLT_SETTINGS_FILE}" "${VEXBOLT_RESOURCE_DIR}/config/game.json"
    DEPENDS "${VEXBOLT_SETTINGS_FILE}"
    COMMENT "Staging the game settings"
    VERBATIM)

add_custom_target(content_config ALL DEPENDS "${VEXBOLT_RESOURCE_DIR}/config/game.json")
add_custom_target(content_models ALL DEPENDS ${_outputs})
add_dependencies(content_models content_config)
