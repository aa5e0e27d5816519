// The sentence shown for each failure of on-device text.
#include "model/session/AIRecords.h"

#include <gtest/gtest.h>

using namespace corvella::app;

// Codes without a sentence of their own share the text_failed one. Matching is exact, case
// included: TEXT_TIMEOUT gets the general sentence, not the one for text_timeout.
TEST(AITexts, EveryCodeHasItsSentence) {
    const std::pair<const char*, const char*> rows[] = {
        {"text_unavailable", "O modelo local não está disponível agora."},
        {"text_too_long", "A conversa é longa demais para o modelo local."},
        {"text_guardrail", "O modelo local recusou este conteúdo."},
        {"text_language", "O modelo local não atende este idioma."},
        {"text_timeout", "O modelo demorou demais. Tente de novo."},
        {"text_empty", "Não há mensagens guardadas nesta conversa."},
        {"text_failed", "Não foi possível gerar o texto. Tente de novo."},
        {"ai_unreachable", "Não foi possível gerar o texto. Tente de novo."},
        {"", "Não foi possível gerar o texto. Tente de novo."},
        {"TEXT_TIMEOUT", "Não foi possível gerar o texto. Tente de novo."},
        {"Text_empty", "Não foi possível gerar o texto. Tente de novo."},
    };
    // The sentences contain accents, so both sides are read as UTF-8. Streaming the code names the
    // failing row, and EXPECT_EQ lets the remaining rows run.
    for (const auto& [code, sentence] : rows)
        EXPECT_EQ(textErrorMessage(QString::fromUtf8(code)), QString::fromUtf8(sentence)) << code;
}
