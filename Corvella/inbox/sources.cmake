# The inbox: what each of its views shows, as C++ the QML binds to.
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/InboxList.cpp ${CMAKE_CURRENT_LIST_DIR}/InboxList.h
    ${CMAKE_CURRENT_LIST_DIR}/InboxSidebar.cpp ${CMAKE_CURRENT_LIST_DIR}/InboxSidebar.h
    ${CMAKE_CURRENT_LIST_DIR}/InboxSyncState.cpp ${CMAKE_CURRENT_LIST_DIR}/InboxSyncState.h
    ${CMAKE_CURRENT_LIST_DIR}/ListBars.cpp ${CMAKE_CURRENT_LIST_DIR}/ListBars.h
    ${CMAKE_CURRENT_LIST_DIR}/ListHeadings.cpp ${CMAKE_CURRENT_LIST_DIR}/ListHeadings.h
    ${CMAKE_CURRENT_LIST_DIR}/ListSelection.cpp ${CMAKE_CURRENT_LIST_DIR}/ListSelection.h
    ${CMAKE_CURRENT_LIST_DIR}/RowMenu.cpp ${CMAKE_CURRENT_LIST_DIR}/RowMenu.h
    ${CMAKE_CURRENT_LIST_DIR}/RowTexts.cpp ${CMAKE_CURRENT_LIST_DIR}/RowTexts.h
    ${CMAKE_CURRENT_LIST_DIR}/SidebarRows.cpp ${CMAKE_CURRENT_LIST_DIR}/SidebarRows.h
    # The account states of the sidebar's rows and of the list's repair banner, the sidebar's
    # calendar and the list's today card.
    ${CMAKE_CURRENT_LIST_DIR}/AccountStatus.cpp ${CMAKE_CURRENT_LIST_DIR}/AccountStatus.h
    ${CMAKE_CURRENT_LIST_DIR}/AgendaSidebarModel.cpp ${CMAKE_CURRENT_LIST_DIR}/AgendaSidebarModel.h
    ${CMAKE_CURRENT_LIST_DIR}/TodayCardModel.cpp ${CMAKE_CURRENT_LIST_DIR}/TodayCardModel.h)
