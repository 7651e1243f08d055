#include "qor-proto/moldura.hpp"

#include <cstring>

#include <fmt/format.h>

namespace qor::proto {

std::string ErroDeMoldura::texto() const {
  switch (tipo) {
    case Tipo::GrandeDemais: return fmt::format("moldura de {} bytes passa do teto de {}", tamanho, kTetoDaMoldura);
    case Tipo::TipoDesconhecido: return fmt::format("tipo de moldura desconhecido: {}", tipo_lido);
    case Tipo::Truncada: break;
  }
  return "moldura truncada: faltam bytes";
}

std::expected<std::vector<std::uint8_t>, ErroDeMoldura> montar_moldura(std::uint8_t tipo,
                                                                       std::span<const std::uint8_t> payload) {
  if (payload.size() > kTetoDaMoldura) return std::unexpected(ErroDeMoldura::grande_demais(payload.size()));
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::vector<std::uint8_t> quadro(kCabecalhoDaMoldura + payload.size());
  quadro[0] = tipo;
  quadro[1] = static_cast<std::uint8_t>(n >> 24);
  quadro[2] = static_cast<std::uint8_t>(n >> 16);
  quadro[3] = static_cast<std::uint8_t>(n >> 8);
  quadro[4] = static_cast<std::uint8_t>(n);
  if (!payload.empty()) std::memcpy(quadro.data() + kCabecalhoDaMoldura, payload.data(), payload.size());
  return quadro;
}

std::expected<std::vector<std::uint8_t>, ErroDeMoldura> montar_moldura(std::uint8_t tipo, std::string_view payload) {
  return montar_moldura(tipo, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

std::expected<CabecalhoDeMoldura, ErroDeMoldura> ler_cabecalho(
    std::span<const std::uint8_t, kCabecalhoDaMoldura> b) {
  const std::uint8_t tipo = b[0];
  if (tipo < kMolduraJson || tipo > kMolduraNitidez) return std::unexpected(ErroDeMoldura::tipo_desconhecido(tipo));
  const std::uint32_t n = (std::uint32_t{b[1]} << 24) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 8) |
                          std::uint32_t{b[4]};
  if (n > kTetoDaMoldura) return std::unexpected(ErroDeMoldura::grande_demais(n));
  return CabecalhoDeMoldura{tipo, n};
}

std::expected<Moldura, ErroDeMoldura> ler_moldura(std::uint8_t tipo, std::span<const std::uint8_t> payload) {
  switch (tipo) {
    case kMolduraJson: return Moldura{Moldura::Json{{payload.begin(), payload.end()}}};
    case kMolduraNitidez: return Moldura{Moldura::Nitidez{{payload.begin(), payload.end()}}};
    case kMolduraVideo: {
      constexpr std::size_t kFixos = 9;
      if (payload.size() < kFixos) return std::unexpected(ErroDeMoldura::truncada());
      QuadroDoAjudante q;
      q.chave = payload[0] != 0;
      for (std::size_t i = 1; i < kFixos; ++i) q.carimbo_us = (q.carimbo_us << 8) | payload[i];
      q.dados.assign(payload.begin() + kFixos, payload.end());
      return Moldura{std::move(q)};
    }
    default: break;
  }
  return std::unexpected(ErroDeMoldura::tipo_desconhecido(tipo));
}

}  // namespace qor::proto
