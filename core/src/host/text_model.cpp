/*
 * Keeps one process-wide text model behind a mutex; the first non-null offer fills the slot.
 */
#include "host/text_model.h"

#include <mutex>

namespace corvella::host {

namespace {

std::mutex model_mutex;
std::shared_ptr<TextModel> installed_model;

} // namespace

void set_text_model(std::shared_ptr<TextModel> model) {
    std::lock_guard lock(model_mutex);
    if (!installed_model)
        installed_model = std::move(model);
}

std::shared_ptr<TextModel> text_model() {
    std::lock_guard lock(model_mutex);
    // Null until a model is installed.
    return installed_model;
}

} // namespace corvella::host
