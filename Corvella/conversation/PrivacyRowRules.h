#pragma once

#include "model/session/MailRecords.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// What the line under a designed message says: the tracking pixels and campaign parameters the
// engine removed, the remote images held back (with "Mostrar"), and the switch between the HTML and
// the text. Each piece shows only when there is something to say. Also the hover status over the
// card. The texts, byte for byte, are in the table below.
namespace corvella::app {

namespace richTexts {
inline constexpr const char* trackerOne = "1 rastreador bloqueado";
inline constexpr const char* trackersMany = " rastreadores bloqueados";
inline constexpr const char* trackersTooltip =
    "Pixels que avisariam o remetente quando você abre a mensagem foram removidos: ";
inline constexpr const char* linkOne = "1 link limpo";
inline constexpr const char* linksMany = " links limpos";
inline constexpr const char* linksTooltip = "Parâmetros de campanha (utm e parecidos) saíram dos links.";
inline constexpr const char* imageOne = "1 imagem bloqueada";
inline constexpr const char* imagesMany = " imagens bloqueadas";
inline constexpr const char* showImages = "Mostrar";
inline constexpr const char* asText = "Ver como texto";
inline constexpr const char* asSent = "Ver como foi enviado";
inline constexpr const char* loading = "Carregando e-mail";
inline constexpr const char* hoverOpens = "Abre ";
} // namespace richTexts

struct PrivacyChip {
    QString text;
    QString symbol; // empty: none
    QString tone;
    QString tooltip; // empty: none
    bool operator==(const PrivacyChip&) const = default;
};

struct PrivacyRowContent {
    std::optional<PrivacyChip> trackers;
    std::optional<PrivacyChip> cleanedLinks;
    std::optional<PrivacyChip> blockedImages; // with "Mostrar" beside it
    std::optional<QString> toggle;            // the text / HTML switch
    bool empty() const { return !trackers && !cleanedLinks && !blockedImages && !toggle; }
};

// The trackers without repeats, each kept where it first occurs, compared exactly.
QStringList distinctTrackers(const std::vector<QString>& trackers);
// "1 rastreador bloqueado" or "n rastreadores bloqueados", then " · " and the first two names.
QString trackersChipText(qint64 count, const QStringList& names);
// `rich` is absent while the HTML is loading or missing; `blocked` counts the images held back.
PrivacyRowContent privacyRow(const std::optional<MailRich>& rich, int blocked, bool asText);

// The hover status over a card: "Abre " and the link's short form for http, https and mailto links;
// nothing for any other link or none.
std::optional<QString> hoverStatusText(const QUrl& url);

} // namespace corvella::app
