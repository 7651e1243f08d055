#pragma once
// The texts the screens show for ages, sizes and moments, and the address of
// the organisation's web panel.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor::app {

// "agora", "há 5 min", "há 2 h", "há 3 dias", "há 1 meses" (months of 30
// days, no singular forms). A moment in the future is "agora".
std::string tempo_relativo(std::uint64_t quando);
std::string tempo_relativo(std::uint64_t quando, std::uint64_t agora);

// "1023 B", "2 KB" (halves to the even neighbour), "1.5 MB", "1.00 GB".
std::string texto_de_tamanho(std::uint64_t bytes);

// UTC, proleptic Gregorian: "20231114-221320".
std::string carimbo_de_data(std::uint64_t segundos);

// wss://h:8443/ws -> https://h:8443/painel/, ws://h -> http://h/painel/;
// none for any other scheme (lower case only) or an empty host.
std::optional<std::string> endereco_do_painel(std::string_view url);

}  // namespace qor::app
