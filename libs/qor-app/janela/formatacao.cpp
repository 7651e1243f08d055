#include "qor-app/janela/formatacao.hpp"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "qor-base/unicode.hpp"

namespace qor::app {

std::string tempo_relativo(std::uint64_t quando) {
  auto agora = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  if (agora < 0) return "agora";
  return tempo_relativo(quando, static_cast<std::uint64_t>(agora));
}

std::string tempo_relativo(std::uint64_t quando, std::uint64_t agora) {
  std::uint64_t d = agora > quando ? agora - quando : 0;
  if (d < 60) return "agora";
  if (d < 3600) return fmt::format("há {} min", d / 60);
  if (d < 86400) return fmt::format("há {} h", d / 3600);
  if (d < 2592000) return fmt::format("há {} dias", d / 86400);
  return fmt::format("há {} meses", d / 2592000);
}

std::string texto_de_tamanho(std::uint64_t n) {
  if (n < 1024) return fmt::format("{} B", n);
  if (n < 1048576) {
    // nearbyint rounds a half to the even neighbour (the default mode).
    return fmt::format("{} KB", static_cast<std::uint64_t>(std::nearbyint(static_cast<double>(n) / 1024.0)));
  }
  if (n < 1073741824) return fmt::format("{:.1f} MB", static_cast<double>(n) / 1048576.0);
  return fmt::format("{:.2f} GB", static_cast<double>(n) / 1073741824.0);
}

std::string carimbo_de_data(std::uint64_t segundos) {
  // Days to a civil date (H. Hinnant's algorithm), in unsigned arithmetic so
  // that every u64 moment has a date.
  std::uint64_t dias = segundos / 86400, resto = segundos % 86400;
  std::uint64_t z = dias + 719468;
  std::uint64_t era = z / 146097;
  std::uint64_t doe = z - era * 146097;
  std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::uint64_t ano = yoe + era * 400;
  std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::uint64_t mp = (5 * doy + 2) / 153;
  std::uint64_t dia = doy - (153 * mp + 2) / 5 + 1;
  std::uint64_t mes = mp < 10 ? mp + 3 : mp - 9;
  if (mes <= 2) ++ano;
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", ano, mes, dia, resto / 3600, resto % 3600 / 60, resto % 60);
}

std::optional<std::string> endereco_do_painel(std::string_view url) {
  auto aparada = unicode::aparar(url);
  std::string_view t = aparada;
  std::string_view esquema;
  if (t.starts_with("wss://")) {
    esquema = "https";
    t.remove_prefix(6);
  } else if (t.starts_with("ws://")) {
    esquema = "http";
    t.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  auto host = unicode::aparar(t.substr(0, t.find('/')));
  if (host.empty()) return std::nullopt;
  return fmt::format("{}://{}/painel/", esquema, host);
}

}  // namespace qor::app
