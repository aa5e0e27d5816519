# The reading view of one conversation: its rules and view models.
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ReadingTexts.h
    ${CMAKE_CURRENT_LIST_DIR}/DetailRules.cpp ${CMAKE_CURRENT_LIST_DIR}/DetailRules.h
    ${CMAKE_CURRENT_LIST_DIR}/ToolbarRules.cpp ${CMAKE_CURRENT_LIST_DIR}/ToolbarRules.h
    ${CMAKE_CURRENT_LIST_DIR}/MessageRules.cpp ${CMAKE_CURRENT_LIST_DIR}/MessageRules.h
    ${CMAKE_CURRENT_LIST_DIR}/DeadlineRules.cpp ${CMAKE_CURRENT_LIST_DIR}/DeadlineRules.h
    ${CMAKE_CURRENT_LIST_DIR}/TaskCardRules.cpp ${CMAKE_CURRENT_LIST_DIR}/TaskCardRules.h
    # How many of a long conversation's cards the column makes before its first frame, and after.
    ${CMAKE_CURRENT_LIST_DIR}/CardPacing.cpp ${CMAKE_CURRENT_LIST_DIR}/CardPacing.h
    # Which frames on screen show the column as it stands, not a frame still in flight from before.
    ${CMAKE_CURRENT_LIST_DIR}/DrawnFrames.cpp ${CMAKE_CURRENT_LIST_DIR}/DrawnFrames.h
    # When a window warms its reading view out of sight, and the conversation it shows there.
    ${CMAKE_CURRENT_LIST_DIR}/ReadingWarmup.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadingWarmup.h
    # The invitation card, which a message carrying an invitation shows.
    ${CMAKE_CURRENT_LIST_DIR}/InviteCardModel.cpp ${CMAKE_CURRENT_LIST_DIR}/InviteCardModel.h)
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ReadingOperations.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadingOperations.h)
# Designed mail: the locked web view's controller and documents (no web engine in them).
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MailDocuments.cpp ${CMAKE_CURRENT_LIST_DIR}/MailDocuments.h
    ${CMAKE_CURRENT_LIST_DIR}/MailWebController.cpp ${CMAKE_CURRENT_LIST_DIR}/MailWebController.h
    ${CMAKE_CURRENT_LIST_DIR}/PageRelease.cpp ${CMAKE_CURRENT_LIST_DIR}/PageRelease.h)
# Designed mail: the web engine locked down for mail views (profile, document scheme, request filter).
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineQuick WebEngineCore WebChannel)
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MailWebEngine.cpp ${CMAKE_CURRENT_LIST_DIR}/MailWebEngine.h)
target_link_libraries(corvella_app PUBLIC Qt6::WebEngineQuick Qt6::WebEngineCore Qt6::WebChannel)
# Designed mail: the card's load states and cache, and the privacy row's rules.
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PrivacyRowRules.cpp ${CMAKE_CURRENT_LIST_DIR}/PrivacyRowRules.h
    ${CMAKE_CURRENT_LIST_DIR}/RichCardState.cpp ${CMAKE_CURRENT_LIST_DIR}/RichCardState.h)
