/*
 * Walks a session description line by line, gathers the distinct fingerprint values and succeeds
 * only when exactly one is left. No value and several values are both protocol faults, each with
 * its own text.
 */
#include "qor-auth/fingerprint_sdp.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "qor-base/unicode.hpp"

namespace qor::auth {

std::expected<std::string, AuthError> fingerprint_da_sdp(std::string_view sdp) {
  static constexpr std::string_view kPrefixo = "a=fingerprint:";
  std::vector<std::string> distintos;
  while (!sdp.empty()) {
    auto fim = sdp.find('\n');
    std::string_view linha = sdp.substr(0, fim);
    // A last line without a newline leaves the rest empty, which ends the loop after that line is
    // handled.
    sdp = fim == std::string_view::npos ? std::string_view{} : sdp.substr(fim + 1);
    if (fim != std::string_view::npos && linha.ends_with('\r')) linha.remove_suffix(1);
    auto aparada = unicode::aparar(linha);
    if (!aparada.starts_with(kPrefixo)) continue;
    // Folding case before the comparison makes repeats that differ only in case count once; the
    // prefix was matched earlier, in its exact case.
    auto valor = unicode::minusculas(unicode::aparar(std::string_view(aparada).substr(kPrefixo.size())));
    if (std::ranges::find(distintos, valor) == distintos.end()) distintos.push_back(std::move(valor));
  }
  if (distintos.empty()) return std::unexpected(AuthError::invalido("SDP sem linha a=fingerprint"));
  if (distintos.size() > 1)
    return std::unexpected(AuthError::invalido(fmt::format(
        "SDP com {} impressões digitais diferentes; é assim que um intermediário tenta se pôr no meio",
        distintos.size())));
  return std::move(distintos.front());
}

}  // namespace qor::auth
