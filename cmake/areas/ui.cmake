# The web front end: ui/dist (built by `make` before CMake runs) packed into one archive and
# embedded into tolvarium_core; its unit tests and the browser tests registered with CTest.
# Without ui/dist the archive is empty and the program serves a plain placeholder page.

set(TOLVARIUM_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(TOLVARIUM_UI_DIST ${TOLVARIUM_UI_DIR}/dist)
set(TOLVARIUM_UI_PACK ${CMAKE_BINARY_DIR}/generated/ui_assets.pack)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB_RECURSE TOLVARIUM_UI_DIST_FILES CONFIGURE_DEPENDS ${TOLVARIUM_UI_DIST}/*)
# Rewritten only when the set of files changes, so that files appearing or vanishing (not only
# newer ones) repack the archive.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/ui_dist_files.txt CONTENT "${TOLVARIUM_UI_DIST_FILES}")
add_custom_command(
  OUTPUT ${TOLVARIUM_UI_PACK}
  COMMAND ${Python3_EXECUTABLE} ${TOLVARIUM_UI_DIR}/tools/pack_assets.py ${TOLVARIUM_UI_DIST} ${TOLVARIUM_UI_PACK}
  DEPENDS ${TOLVARIUM_UI_DIST_FILES} ${CMAKE_BINARY_DIR}/generated/ui_dist_files.txt
          ${TOLVARIUM_UI_DIR}/tools/pack_assets.py
  COMMENT "Packing the front end"
  VERBATIM)
tolvarium_embed(TARGET tolvarium_core SYMBOL tolvarium_ui_assets FILE ${TOLVARIUM_UI_PACK})

# Front-end unit tests, once `npm ci` has installed the packages (scripts/ui-deps).
find_program(TOLVARIUM_NPM npm)
find_program(TOLVARIUM_NODE node)
if(TOLVARIUM_NPM AND EXISTS ${TOLVARIUM_UI_DIR}/node_modules)
  add_test(NAME ui_unit COMMAND ${TOLVARIUM_NPM} test --silent WORKING_DIRECTORY ${TOLVARIUM_UI_DIR})
endif()

# A browser test driving the testhost over the stand-ins, its screenshots in build/screenshots.
# Browser tests carry the label "browser": they alone get a second try (scripts/test).
function(tolvarium_ui_browser_test_with_standins name script timeout)
  add_test(NAME ${name}
    COMMAND ${TOLVARIUM_NODE} ${CMAKE_SOURCE_DIR}/tests/e2e/${script}
            $<TARGET_FILE:tolvarium-testhost> $<TARGET_FILE:tolvarium-standins>
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS browser
    ENVIRONMENT "TOLVARIUM_UI_DIR=${TOLVARIUM_UI_DIR};CHROMIUM=/usr/bin/chromium;SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
endfunction()

# The browser test drives the testhost, which another area defines; decide once every area and
# subdirectory has been read.
function(tolvarium_ui_register_browser_test)
  if(TARGET tolvarium-testhost AND TOLVARIUM_NODE AND EXISTS ${TOLVARIUM_UI_DIR}/node_modules/playwright-core
     AND EXISTS /usr/bin/chromium)
    add_test(NAME ui_browser
      COMMAND ${TOLVARIUM_NODE} ${CMAKE_SOURCE_DIR}/tests/e2e/frontend_smoke.mjs $<TARGET_FILE:tolvarium-testhost>
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(ui_browser PROPERTIES TIMEOUT 300 LABELS browser
      ENVIRONMENT "TOLVARIUM_UI_DIR=${TOLVARIUM_UI_DIR};CHROMIUM=/usr/bin/chromium")
    if(TARGET tolvarium-standins)
      tolvarium_ui_browser_test_with_standins(ui_browser_screens screens_flow.mjs 450)
      tolvarium_ui_browser_test_with_standins(ui_main_window main_window.mjs 480)
      tolvarium_ui_browser_test_with_standins(ui_session_icons session_icons_flow.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_main_window_feedback main_window_feedback.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_panels panels_flow.mjs 480)
      tolvarium_ui_browser_test_with_standins(ui_import_results import_results_flow.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_share_page share_page.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_quick_access_update quick_access_update.mjs 400)
      tolvarium_ui_browser_test_with_standins(ui_first_start first_start_flow.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_settings settings_flow.mjs 480)
      tolvarium_ui_browser_test_with_standins(ui_email_change email_change_flow.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_kept_work kept_work_flow.mjs 480)
      tolvarium_ui_browser_test_with_standins(ui_mfa mfa_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_recovery_unlock recovery_unlock_flow.mjs 480)
      tolvarium_ui_browser_test_with_standins(ui_forgot_password forgot_password_flow.mjs 480)
      tolvarium_ui_browser_test_with_standins(ui_recovery_sign_in recovery_sign_in_flow.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_recovery_codes recovery_codes_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_sync_devices sync_devices.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_team team_flow.mjs 480)
      tolvarium_ui_browser_test_with_standins(ui_team_invitation team_invitation_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_invitation_factor invitation_factor_flow.mjs 240)
      tolvarium_ui_browser_test_with_standins(ui_send_tour send_tour_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_toolbar_words toolbar_words_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_list_through_sync list_through_sync.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_modal_dialogs modal_dialogs_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_selection_team_copy selection_team_copy_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_settings_tabs settings_tabs_flow.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_second_program second_program_flow.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_sync_status sync_status_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_team_membership team_membership_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_idle_window idle_window_flow.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_dead_ends dead_ends_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_native_messages native_messages_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_update_prompt_turns update_prompt_turns_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_list_and_kinds list_and_kinds_flow.mjs 360)
      tolvarium_ui_browser_test_with_standins(ui_first_start_turns first_start_turns_flow.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_session_factor session_factor_flow.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_unreadable_entries unreadable_entries_flow.mjs 300)
      tolvarium_ui_browser_test_with_standins(ui_first_rows first_rows_flow.mjs 300)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tolvarium_ui_register_browser_test)
