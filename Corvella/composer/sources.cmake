# The reply composer's C++: its draft, its rules and its state.
target_sources(corvella_app PRIVATE
    composer/ReplyDraft.cpp composer/ReplyDraft.h
    composer/ReplyComposerRules.cpp composer/ReplyComposerRules.h
    composer/ReplyComposerState.cpp composer/ReplyComposerState.h
    composer/ReplyComposerHost.cpp composer/ReplyComposerHost.h
    composer/RemoteDraftTexts.cpp composer/RemoteDraftTexts.h
    composer/RemoteDraftsList.cpp composer/RemoteDraftsList.h
    composer/ComposeLaterChoosing.cpp composer/ComposeLaterChoosing.h
    composer/ComposeLaterControls.cpp composer/ComposeLaterControls.h
    # The rewrite menu's styles and its one rewrite per choice, which both composers show.
    composer/RewriteMenuModel.cpp composer/RewriteMenuModel.h)
# The generated type registration names the host's header by its bare name.
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/corvella_app_qmltyperegistrations.cpp
    TARGET_DIRECTORY corvella_app APPEND PROPERTY INCLUDE_DIRECTORIES "${CMAKE_CURRENT_SOURCE_DIR}/composer")
# The new-mail pane: its rules, its state and the host that makes one per request.
target_sources(corvella_app PRIVATE
    composer/NewMailRules.cpp composer/NewMailRules.h
    composer/NewMailState.cpp composer/NewMailState.h
    composer/NewMailHost.cpp composer/NewMailHost.h
    composer/ComposedMessageText.cpp composer/ComposedMessageText.h
    composer/AttachmentMailChoice.cpp composer/AttachmentMailChoice.h)
