#pragma once
// The user's histories, JSON lines in the data directory: the chat with each
// peer (chat/<id>.jsonl) and the sessions this machine hosted
// (acessos.jsonl). Appended a line at a time, never rewritten; readers skip
// a line that does not parse, so a failed append costs only its own line.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qor-base/arquivo_atomico.hpp"
#include "qor-json/tipos.hpp"
#include "qor-proto/autor.hpp"
#include "qor-proto/peer_id.hpp"

namespace qor::app {

// {"epoch":1700000000,"autor":"Eu","texto":"oi"}
struct MensagemDeChat {
  std::uint64_t epoch = 0;
  proto::Autor autor = proto::Autor::Eu;
  std::string texto;
  friend bool operator==(const MensagemDeChat&, const MensagemDeChat&) = default;
};

// {"peer":"123456789","inicio":1700000000,"duracao_seg":null}
struct Acesso {
  proto::PeerId peer;
  std::uint64_t inicio = 0;
  std::optional<std::uint64_t> duracao_seg;
  friend bool operator==(const Acesso&, const Acesso&) = default;
};

std::expected<void, ErroDeArquivo> anotar_mensagem(const std::filesystem::path& caminho, const MensagemDeChat& m);
std::vector<MensagemDeChat> ler_chat(const std::filesystem::path& caminho);  // file order

std::expected<void, ErroDeArquivo> anotar_acesso(const std::filesystem::path& caminho, const Acesso& a);
// At most n, newest first; among equal starts the later line first.
std::vector<Acesso> ler_acessos(const std::filesystem::path& caminho, std::size_t n);

// "—", "59 s", "1 min", "1 h", "1 h 1 min".
std::string texto_de_duracao(std::optional<std::uint64_t> segundos);

}  // namespace qor::app

template <>
struct qor::json::Registro<qor::app::MensagemDeChat> {
  using T = qor::app::MensagemDeChat;
  static constexpr std::string_view nome = "Mensagem";
  static constexpr auto campos =
      std::tuple{campo("epoch", &T::epoch), campo("autor", &T::autor), campo("texto", &T::texto)};
};

template <>
struct qor::json::Registro<qor::app::Acesso> {
  using T = qor::app::Acesso;
  static constexpr std::string_view nome = "Acesso";
  static constexpr auto campos = std::tuple{campo("peer", &T::peer), campo("inicio", &T::inicio),
                                            campo("duracao_seg", &T::duracao_seg, kPadrao | kPadraoNoArray)};
};
