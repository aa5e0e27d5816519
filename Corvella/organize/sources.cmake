# Organizing mail: the rules of the organize views, as C++ the QML binds to.
target_sources(corvella_app PRIVATE
    organize/SubscriptionStore.cpp organize/SubscriptionStore.h
    organize/RuleEditing.cpp organize/RuleEditing.h
    organize/SelectionPane.cpp organize/SelectionPane.h
    organize/PrintLayout.cpp organize/PrintLayout.h
    organize/PreviewContent.cpp organize/PreviewContent.h)
# The generated type registration includes each registered header by its bare name.
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/corvella_app_qmltyperegistrations.cpp
    TARGET_DIRECTORY corvella_app APPEND PROPERTY INCLUDE_DIRECTORIES "${CMAKE_CURRENT_SOURCE_DIR}/organize")
