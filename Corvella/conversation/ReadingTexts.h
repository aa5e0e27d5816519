/*
 * Holds the reading view's Portuguese texts as compile-time constants, grouped by where they
 * appear, with no translation lookup in between. They are narrow strings with accented letters and
 * typographic signs, so code that turns them into a QString must decode them as UTF-8, not
 * Latin-1.
 */
#pragma once

// The reading view's texts, byte for byte as the user reads them, in one place.
namespace corvella::app::reading::texts {

// Folder bar
inline constexpr const char* foundBar =
    "Encontrada no servidor, fora da Caixa. Dá para ler, baixar anexos e encaminhar.";
inline constexpr const char* trashBar = "Na Lixeira. Para responder, traga para a Caixa.";
inline constexpr const char* archiveBar = "No Arquivo. Para responder, traga para a Caixa.";
// The two bars above tell the user to bring the mail back "para a Caixa"; keep this label's
// wording in step with them.
inline constexpr const char* restore = "Voltar para a Caixa";

// Message card
inline constexpr const char* truncatedNote = "Prévia limitada. A mensagem completa permanece no servidor.";
inline constexpr const char* contentInAttachment =
    "Esta mensagem não tem texto para mostrar aqui. O conteúdo está no anexo abaixo.";
// Plural twin of the text above, for a message with several attachments.
inline constexpr const char* contentInAttachments =
    "Esta mensagem não tem texto para mostrar aqui. O conteúdo está nos anexos abaixo.";
inline constexpr const char* pdfBillHint = "Possível conta em PDF";
inline constexpr const char* checkPdf = "Conferir PDF";
inline constexpr const char* showTrimmed = "Mostrar conteúdo recolhido";
inline constexpr const char* hideTrimmed = "Ocultar conteúdo recolhido";

// Attachments and footer
inline constexpr const char* unnamedAttachment = "Anexo sem nome";
inline constexpr const char* downloading = "Baixando…";
// Starts with a space and a separator because it continues another text on the same line.
inline constexpr const char* saveOnly = " · só salvar";
inline constexpr const char* preview = "Visualizar";
inline constexpr const char* previewHelp = "Pré-visualizar sem sair do Corvella";
inline constexpr const char* open = "Abrir";
inline constexpr const char* saveToDownloads = "Salvar em Downloads";
inline constexpr const char* saveOriginal = "Salvar original (.eml)";
inline constexpr const char* forward = "Encaminhar";
inline constexpr const char* createTask = "Criar tarefa";
inline constexpr const char* verifiedSender = "Remetente confirmado";

// Blocking
inline constexpr const char* blockFailed = "Não foi possível bloquear o remetente. Tente de novo.";
// The leading space and lower-case start leave room for the sender in front.
inline constexpr const char* blockedUndo = " bloqueado. O que chegar dele vai para a Lixeira.";

} // namespace corvella::app::reading::texts
