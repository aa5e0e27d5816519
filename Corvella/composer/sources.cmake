# The reply composer's C++: its draft, its rules and its state.
target_sources(corvella_app PRIVATE
    composer/ReplyDraft.cpp composer/ReplyDraft.h
    composer/ReplyComposerRules.cpp composer/ReplyComposerRules.h
    composer/ReplyComposerState.cpp composer/ReplyComposerState.h)
