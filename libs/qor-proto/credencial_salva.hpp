#pragma once
// The machine's unattended-access credential: a handshake secret already
// derived for one machine ID. Stored compact, every key written:
// {"id":123456789,"segredo_hex":"<64 hex digits>","origem":"senha"}.
// Unlike every other place a machine ID travels, `id` is a plain JSON number.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "qor-base/segredo.hpp"
#include "qor-json/tipos.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/segredo_pake.hpp"
#include "qor-proto/texto_secreto.hpp"

namespace qor::proto {

// What the secret was derived from: the fixed unattended password, or the
// organisation secret, each with the machine ID.
enum class OrigemDaCredencial : std::uint8_t { Senha, Organizacao };

struct CredencialSalva {
  std::uint32_t id = 0;  // the ID the secret was derived for; any u32 reads
  TextoSecreto segredo_hex;
  OrigemDaCredencial origem = OrigemDaCredencial::Senha;

  static CredencialSalva de(PeerId id, const SegredoPake& segredo, OrigemDaCredencial origem);
  // Nothing unless `segredo_hex` is exactly 64 hex digits.
  std::optional<SegredoPake> segredo() const;

  friend bool operator==(const CredencialSalva&, const CredencialSalva&) = default;
};

SegredoTexto escrever_credencial(const CredencialSalva& c);
json::Resultado<CredencialSalva> ler_credencial(std::string_view texto);

}  // namespace qor::proto

template <>
struct qor::json::Nomes<qor::proto::OrigemDaCredencial> {
  static constexpr std::array<std::string_view, 2> nomes = {"senha", "organizacao"};
};

template <>
struct qor::json::Registro<qor::proto::CredencialSalva> {
  using T = qor::proto::CredencialSalva;
  static constexpr std::string_view nome = "CredencialSalva";
  static constexpr auto campos = std::tuple{
      campo("id", &T::id), campo("segredo_hex", &T::segredo_hex),
      campo("origem", &T::origem, kPadraoNoArray, [] { return qor::proto::OrigemDaCredencial::Senha; })};
};
