#pragma once
// The per-machine session audit trail: the latest events in a bounded ring,
// and, when the trail has a file, every event appended to it as one JSON
// line. The trail has no lock: its owner keeps it behind a mutex. Several
// trails, in several processes, may append to one file: each event goes out
// in a single append of the line with its line feed, so lines never mix.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "qor-proto/peer_id.hpp"
#include "qor-session/config_error.hpp"

namespace qor::session {

enum class Direcao : std::uint8_t { enviado = 0, recebido = 1 };

struct AcaoAuditada {
  struct ConexaoSolicitada {};
  struct ConexaoRecusada {
    std::string motivo;
    friend bool operator==(const ConexaoRecusada&, const ConexaoRecusada&) = default;
  };
  struct Autenticado {};
  struct AutenticacaoFalhou {};
  struct Visualizou {};
  struct Controlou {};
  struct TransferiuArquivo {
    std::string nome;
    std::uint64_t bytes = 0;
    Direcao direcao = Direcao::enviado;
    friend bool operator==(const TransferiuArquivo&, const TransferiuArquivo&) = default;
  };
  struct Clipboard {
    std::string tipo;
    std::uint64_t bytes = 0;
    Direcao direcao = Direcao::enviado;
    friend bool operator==(const Clipboard&, const Clipboard&) = default;
  };
  struct TransferenciaCancelada {
    std::string nome;
    Direcao direcao = Direcao::enviado;
    friend bool operator==(const TransferenciaCancelada&, const TransferenciaCancelada&) = default;
  };
  struct Desconectado {};
  struct OrigemBloqueada {
    std::uint64_t segundos = 0;
    friend bool operator==(const OrigemBloqueada&, const OrigemBloqueada&) = default;
  };

  std::variant<ConexaoSolicitada, ConexaoRecusada, Autenticado, AutenticacaoFalhou, Visualizou, Controlou,
               TransferiuArquivo, Clipboard, TransferenciaCancelada, Desconectado, OrigemBloqueada>
      v;

  friend bool operator==(const AcaoAuditada& a, const AcaoAuditada& b) {
    if (a.v.index() != b.v.index()) return false;
    return std::visit(
        [&](const auto& x) {
          using X = std::remove_cvref_t<decltype(x)>;
          if constexpr (std::is_empty_v<X>) return true;
          else return x == std::get<X>(b.v);
        },
        a.v);
  }
};

// Whole seconds since 1970-01-01 UTC, the fraction dropped; 0 before 1970.
std::uint64_t segundos_unix(std::chrono::system_clock::time_point instante);

struct EventoAuditoria {
  std::uint64_t em = 0;
  std::optional<proto::PeerId> peer;
  std::optional<std::string> origem;  // where the request came from
  AcaoAuditada acao;

  // Stamped with the wall clock now.
  static EventoAuditoria novo(std::optional<proto::PeerId> peer, std::optional<std::string> origem,
                              AcaoAuditada acao);

  // The compact JSON line, without its line feed; fails only on text that is
  // not UTF-8.
  std::expected<std::string, std::string> linha_json() const;

  friend bool operator==(const EventoAuditoria&, const EventoAuditoria&) = default;
};

class TrilhaAuditoria {
 public:
  // A capacity of 0 is taken as 1. Neither constructor touches the disk.
  static TrilhaAuditoria em_memoria(std::size_t capacidade);
  static TrilhaAuditoria com_arquivo(std::size_t capacidade, std::filesystem::path caminho);

  // Keeps the event in the ring (dropping the oldest when full), then
  // appends it to the file. A failed append is reported; the ring keeps the
  // event all the same.
  std::expected<void, ConfigError> registrar(EventoAuditoria evento);

  // Oldest first.
  const std::deque<EventoAuditoria>& eventos() const { return memoria_; }
  std::size_t capacidade() const { return capacidade_; }
  const std::optional<std::filesystem::path>& caminho() const { return caminho_; }

  // Every readable event of a trail file, in file order. A line that does not
  // read is logged (one warning each) and skipped.
  static std::expected<std::vector<EventoAuditoria>, ConfigError> ler_arquivo(const std::filesystem::path& caminho);

 private:
  TrilhaAuditoria(std::size_t capacidade, std::optional<std::filesystem::path> caminho);

  std::deque<EventoAuditoria> memoria_;
  std::size_t capacidade_;
  std::optional<std::filesystem::path> caminho_;
};

}  // namespace qor::session
