# The reply composer's C++: its draft and its state.
target_sources(corvella_app PRIVATE
    composer/ReplyDraft.cpp composer/ReplyDraft.h)
