#pragma once
// The messages of one file transfer, in either direction. On the control
// channel they ride inside "arquivo", their tag "tipo" and fields written into
// the control object itself: {"t":"arquivo","tipo":"aceite","id":7}.
//
// Order of one transfer: Oferta; Aceite or Recusa; after Aceite, Bloco 0, 1,
// 2... and Fim; then Concluida or Erro. Cancelamento or Erro may end it at any
// point.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor-control/hash_conteudo.hpp"
#include "qor-control/marca_clipboard.hpp"
#include "qor-control/motivo_recusa.hpp"
#include "qor-json/tipos.hpp"

namespace qor::control {

// Every message of one transfer carries the same number.
struct TransferId {
  std::uint64_t valor = 0;
  std::string depuracao() const;  // "TransferId(42)"
  friend auto operator<=>(const TransferId&, const TransferId&) = default;
};

// Bytes that travel as hex text: written in lower case, read in either.
struct DadosHex {
  std::vector<std::uint8_t> bytes;
  std::string depuracao() const;  // the bytes as a list of numbers, "[1, 35]"
  friend bool operator==(const DadosHex&, const DadosHex&) = default;
};

// A content is sent in blocks of this many bytes; only the last is shorter.
inline constexpr std::size_t kTamanhoDoBloco = 16384;

struct Mensagem {
  // No member initialisers in a first alternative: the variant asks whether it
  // is default-constructible before they are parsed. Value-initialise it.
  struct Oferta {
    TransferId id;
    std::string nome;  // as the peer sent it; whoever makes a file of it checks it
    std::uint64_t tamanho;
    std::optional<HashConteudo> hash;            // when the sender has it at offer time
    std::optional<MarcaClipboard> clipboard;     // only for a file of a clipboard group
    friend bool operator==(const Oferta&, const Oferta&) = default;
  };
  struct Aceite {
    TransferId id;
    friend bool operator==(const Aceite&, const Aceite&) = default;
  };
  struct Recusa {
    TransferId id;
    MotivoRecusa motivo;
    friend bool operator==(const Recusa&, const Recusa&) = default;
  };
  // The content bytes from indice × kTamanhoDoBloco on.
  struct Bloco {
    TransferId id;
    std::uint64_t indice = 0;
    DadosHex dados;
    friend bool operator==(const Bloco&, const Bloco&) = default;
  };
  struct Fim {
    TransferId id;
    std::optional<HashConteudo> hash;  // the sender always fills it
    friend bool operator==(const Fim&, const Fim&) = default;
  };
  struct Concluida {
    TransferId id;
    friend bool operator==(const Concluida&, const Concluida&) = default;
  };
  struct Cancelamento {
    TransferId id;
    std::string motivo;
    friend bool operator==(const Cancelamento&, const Cancelamento&) = default;
  };
  struct Erro {
    TransferId id;
    std::string descricao;
    friend bool operator==(const Erro&, const Erro&) = default;
  };

  std::variant<Oferta, Aceite, Recusa, Bloco, Fim, Concluida, Cancelamento, Erro> v;

  friend bool operator==(const Mensagem&, const Mensagem&) = default;
};

}  // namespace qor::control

template <>
struct qor::json::Texto<qor::control::TransferId> {
  static Resultado<qor::control::TransferId> ler(Leitor& l) {
    auto n = QOR_TRY(ler_inteiro<std::uint64_t>(l));
    return qor::control::TransferId{n};
  }
  static void escrever(Escritor& e, const qor::control::TransferId& id) { e.inteiro(id.valor); }
};

template <>
struct qor::json::Texto<qor::control::DadosHex> {
  static Resultado<qor::control::DadosHex> ler(Leitor& l);
  static void escrever(Escritor& e, const qor::control::DadosHex& d);
};

template <>
struct qor::json::Etiquetado<qor::control::Mensagem> {
  static constexpr std::string_view nome = "Mensagem";
  static constexpr std::string_view chave = "tipo";
  static constexpr std::array<std::string_view, 8> nomes = {"oferta", "aceite", "recusa", "bloco",
                                                            "fim", "concluida", "cancelamento", "erro"};
};

// In the array form the optional hash and mark may be left off the end.
template <>
struct qor::json::Registro<qor::control::Mensagem::Oferta> {
  using T = qor::control::Mensagem::Oferta;
  static constexpr std::string_view nome = "Oferta";
  static constexpr auto campos = std::tuple{campo("id", &T::id), campo("nome", &T::nome), campo("tamanho", &T::tamanho),
                                            campo("hash", &T::hash, kPadraoNoArray),
                                            campo("clipboard", &T::clipboard, kPadraoNoArray)};
};

template <>
struct qor::json::Registro<qor::control::Mensagem::Aceite> {
  using T = qor::control::Mensagem::Aceite;
  static constexpr std::string_view nome = "Aceite";
  static constexpr auto campos = std::tuple{campo("id", &T::id)};
};

template <>
struct qor::json::Registro<qor::control::Mensagem::Recusa> {
  using T = qor::control::Mensagem::Recusa;
  static constexpr std::string_view nome = "Recusa";
  static constexpr auto campos = std::tuple{campo("id", &T::id), campo("motivo", &T::motivo)};
};

template <>
struct qor::json::Registro<qor::control::Mensagem::Bloco> {
  using T = qor::control::Mensagem::Bloco;
  static constexpr std::string_view nome = "Bloco";
  static constexpr auto campos = std::tuple{campo("id", &T::id), campo("indice", &T::indice), campo("dados", &T::dados)};
};

template <>
struct qor::json::Registro<qor::control::Mensagem::Fim> {
  using T = qor::control::Mensagem::Fim;
  static constexpr std::string_view nome = "Fim";
  static constexpr auto campos = std::tuple{campo("id", &T::id), campo("hash", &T::hash, kPadraoNoArray)};
};

template <>
struct qor::json::Registro<qor::control::Mensagem::Concluida> {
  using T = qor::control::Mensagem::Concluida;
  static constexpr std::string_view nome = "Concluida";
  static constexpr auto campos = std::tuple{campo("id", &T::id)};
};

template <>
struct qor::json::Registro<qor::control::Mensagem::Cancelamento> {
  using T = qor::control::Mensagem::Cancelamento;
  static constexpr std::string_view nome = "Cancelamento";
  static constexpr auto campos = std::tuple{campo("id", &T::id), campo("motivo", &T::motivo)};
};

template <>
struct qor::json::Registro<qor::control::Mensagem::Erro> {
  using T = qor::control::Mensagem::Erro;
  static constexpr std::string_view nome = "Erro";
  static constexpr auto campos = std::tuple{campo("id", &T::id), campo("descricao", &T::descricao)};
};
