# Tasks: the views' C++ (the list, the detail, the editor).
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TaskDetailRules.cpp ${CMAKE_CURRENT_LIST_DIR}/TaskDetailRules.h
    ${CMAKE_CURRENT_LIST_DIR}/TaskDetailModel.cpp ${CMAKE_CURRENT_LIST_DIR}/TaskDetailModel.h
    ${CMAKE_CURRENT_LIST_DIR}/TaskListModel.cpp ${CMAKE_CURRENT_LIST_DIR}/TaskListModel.h
    ${CMAKE_CURRENT_LIST_DIR}/TaskDraft.cpp ${CMAKE_CURRENT_LIST_DIR}/TaskDraft.h
    ${CMAKE_CURRENT_LIST_DIR}/TaskEditorRules.cpp ${CMAKE_CURRENT_LIST_DIR}/TaskEditorRules.h
    ${CMAKE_CURRENT_LIST_DIR}/TaskEditorState.cpp ${CMAKE_CURRENT_LIST_DIR}/TaskEditorState.h)
# The generated type registration includes each registered header by its bare name.
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/corvella_app_qmltyperegistrations.cpp
    TARGET_DIRECTORY corvella_app APPEND PROPERTY INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}")
