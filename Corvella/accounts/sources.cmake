# The account connection: the rules behind the connect sheet and its forms, and the states QML binds.
target_sources(corvella_app PRIVATE
    accounts/ConnectRules.cpp accounts/ConnectRules.h
    accounts/ConnectOperations.h
    accounts/ModelConnect.cpp accounts/ModelConnect.h
    accounts/ConnectStates.cpp accounts/ConnectStates.h
    accounts/ApplicationIcon.cpp accounts/ApplicationIcon.h
    accounts/SignatureEditorState.cpp accounts/SignatureEditorState.h
    accounts/AccountsPaneState.cpp accounts/AccountsPaneState.h
    accounts/IdentitySettingsState.cpp accounts/IdentitySettingsState.h)
# The generated type registration includes each registered header by its bare name.
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/corvella_app_qmltyperegistrations.cpp
    TARGET_DIRECTORY corvella_app APPEND PROPERTY INCLUDE_DIRECTORIES "${CMAKE_CURRENT_SOURCE_DIR}/accounts")
# The settings tabs' behaviour; the version shown is the project's, with its build number.
target_sources(corvella_app PRIVATE accounts/SettingsPanesState.cpp accounts/SettingsPanesState.h)
set_source_files_properties(accounts/SettingsPanesState.cpp PROPERTIES COMPILE_DEFINITIONS
    "CORVELLA_SHORT_VERSION=\"${PROJECT_VERSION}\";CORVELLA_BUILD_NUMBER=\"1\"")
