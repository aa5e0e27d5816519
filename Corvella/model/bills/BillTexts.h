#pragma once

// The texts a person reads in the bills area, in one place.
namespace corvella::app::billTexts {

inline constexpr const char* dismissedUndo = "Tirada de Contas a pagar.";
inline constexpr const char* pdfUnreadable = "Não foi possível abrir o PDF da fatura.";
inline constexpr const char* missingStart = "Não foi possível confirmar ";
inline constexpr const char* missingEnd = " no PDF. Use “Editar conta” para completar.";
inline constexpr const char* missingAmount = "valor";
inline constexpr const char* missingDue = "vencimento";

} // namespace corvella::app::billTexts
