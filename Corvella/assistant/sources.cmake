# The assistant and writing help: the AI settings pane's rules, the assistant pane's and its start
# page's decisions and their words, and the summary card's state (the main window places the card).
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AISettingsModel.cpp ${CMAKE_CURRENT_LIST_DIR}/AISettingsModel.h
    ${CMAKE_CURRENT_LIST_DIR}/AssistantTexts.cpp ${CMAKE_CURRENT_LIST_DIR}/AssistantTexts.h
    ${CMAKE_CURRENT_LIST_DIR}/AssistantPaneModel.cpp ${CMAKE_CURRENT_LIST_DIR}/AssistantPaneModel.h
    ${CMAKE_CURRENT_LIST_DIR}/AssistantOverviewModel.cpp ${CMAKE_CURRENT_LIST_DIR}/AssistantOverviewModel.h
    ${CMAKE_CURRENT_LIST_DIR}/SummaryCardModel.cpp ${CMAKE_CURRENT_LIST_DIR}/SummaryCardModel.h)
# The generated type registration includes each registered header by its bare name.
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/corvella_app_qmltyperegistrations.cpp
    TARGET_DIRECTORY corvella_app APPEND PROPERTY INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}")
