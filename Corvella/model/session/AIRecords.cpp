/*
 * Decodes the classification pass's reply into a record and turns text failure codes into
 * sentences for the user; both are plain functions that keep no state between calls.
 */
#include "model/session/AIRecords.h"

namespace corvella::app {

using json::Object;
using json::Value;

Decoded<ClassificationPass> decodeClassificationPass(const QByteArray& reply) {
    return json::decodeSharedReply(reply, [](const Value& root) {
        const Object o = root.object();
        ClassificationPass pass;
        pass.snapshot = o.required("snapshot", [](const Value& v) { return readSnapshot(v); });
        pass.processed = o.integer("processed");
        pass.busy = o.boolean("busy");
        pass.error = o.optText("error");
        return pass;
    });
}

QString textErrorMessage(const QString& code) {
    struct Row {
        QLatin1StringView code;
        const char* sentence;
    };
    // The sentences hold UTF-8 bytes, hence fromUtf8 below: read as Latin-1, the two bytes of "ã"
    // would show as two wrong characters. The codes are plain ASCII.
    static const Row rows[] = {
        {QLatin1StringView("text_unavailable"), "O modelo local não está disponível agora."},
        {QLatin1StringView("text_too_long"), "A conversa é longa demais para o modelo local."},
        {QLatin1StringView("text_guardrail"), "O modelo local recusou este conteúdo."},
        {QLatin1StringView("text_language"), "O modelo local não atende este idioma."},
        {QLatin1StringView("text_timeout"), "O modelo demorou demais. Tente de novo."},
        {QLatin1StringView("text_empty"), "Não há mensagens guardadas nesta conversa."},
    };
    for (const Row& row : rows)
        if (code == row.code)
            return QString::fromUtf8(row.sentence);
    // Codes without a row end here, "text_failed" among them, so a new engine code still gives a
    // readable sentence.
    return QStringLiteral("Não foi possível gerar o texto. Tente de novo.");
}

} // namespace corvella::app
