# The assistant and writing help: the AI settings pane's rules.
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AISettingsModel.cpp ${CMAKE_CURRENT_LIST_DIR}/AISettingsModel.h)
# The generated type registration includes each registered header by its bare name.
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/corvella_app_qmltyperegistrations.cpp
    TARGET_DIRECTORY corvella_app APPEND PROPERTY INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}")
