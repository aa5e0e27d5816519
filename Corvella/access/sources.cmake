# Local MCP access: the settings pane's state, the clients' presentation and icons.
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MCPClients.cpp ${CMAKE_CURRENT_LIST_DIR}/MCPClients.h
    ${CMAKE_CURRENT_LIST_DIR}/MCPSettingsState.cpp ${CMAKE_CURRENT_LIST_DIR}/MCPSettingsState.h)
