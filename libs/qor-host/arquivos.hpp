#pragma once
// The host's side of file transfer in one session: receptions from the
// viewer (uploads into the folder for received files, and the files of a
// viewer's Ctrl+C, staged per group until the group is whole) and one
// download at a time of a host file the viewer asked for. Owned by the host
// session's task; no locking. Time is passed in, never read.
//
// Bounds: 4 receptions at once (one silent for over 60 s may be dropped to
// make room), 16 GiB per file, 32 GiB per session counting what was written
// and what accepted offers still reserve; a Ctrl+C group silent for over
// 300 s is abandoned with its staging folder.
#include <chrono>
#include <expected>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor-files/receptor.hpp"
#include "qor-files/remetente.hpp"

namespace qor::host {

using files::Mensagem;
using files::TransferId;
using Instante = std::chrono::steady_clock::time_point;

inline constexpr std::size_t kRecepcoesSimultaneas = 4;
inline constexpr std::chrono::seconds kRecepcaoOciosa{60};
inline constexpr std::chrono::seconds kGrupoAbandonado{300};
inline constexpr std::uint64_t kMaiorArquivoRecebido = 17179869184ull;  // 16 GiB
inline constexpr std::uint64_t kCotaDaSessao = 34359738368ull;         // 32 GiB
inline constexpr std::uint64_t kPrimeiroIdDeDownload = 1099511627776ull;  // 2^40, apart from the viewer's ids

struct LimitesDoRecebimento {
  std::uint64_t arquivo = kMaiorArquivoRecebido;
  std::uint64_t sessao = kCotaDaSessao;
};

// What remains of the session's quota for an offer of `pedido` bytes, or
// none when it fits: `ja_gravados` and the reservations of accepted offers
// both count.
std::optional<std::uint64_t> cota_insuficiente(std::uint64_t cota, std::uint64_t ja_gravados, std::uint64_t reservado,
                                               std::uint64_t pedido);

std::filesystem::path pasta_de_espera_do_ctrl_c(const std::filesystem::path& pasta, std::uint64_t grupo);

struct Gravado {
  std::filesystem::path caminho;
  std::uint64_t bytes = 0;
  friend bool operator==(const Gravado&, const Gravado&) = default;
};
struct Andamento {
  std::string nome;
  TransferId id;
  std::uint64_t feitos = 0;
  std::uint64_t tamanho = 0;
  bool do_ctrl_c = false;
  friend bool operator==(const Andamento&, const Andamento&) = default;
};
// The state of a Ctrl+C file for the host's virtual clipboard.
struct Relato {
  std::uint64_t grupo = 0;
  std::uint32_t indice = 0;
  std::uint64_t bytes = 0;
  std::optional<std::filesystem::path> parcial;
  std::optional<std::filesystem::path> final;
  std::optional<std::string> falhou;  // the error text when the file will not arrive
  friend bool operator==(const Relato&, const Relato&) = default;
};
struct ResultadoDoRecebimento {
  std::optional<Mensagem> resposta;
  std::optional<Gravado> gravado;
  std::optional<Andamento> andamento;
  std::optional<std::vector<std::filesystem::path>> grupo_pronto;
  std::optional<Relato> relato;
  // Ctrl+C files whose idle receptions were dropped to make room: each will
  // not arrive.
  std::vector<Relato> descartados;
};

class ArquivosDoHost {
 public:
  // Deletes partial files of `pasta` untouched for over 60 s: what an
  // earlier session left behind.
  static ArquivosDoHost novo(std::filesystem::path pasta, LimitesDoRecebimento limites = {});

  ResultadoDoRecebimento receber(const Mensagem& mensagem, Instante agora);
  // Forgets a reception, deleting its partial file; the session then sends
  // the viewer Cancelamento.
  void remover(TransferId id);
  std::optional<std::string> nome_da_transferencia(TransferId id) const;
  bool tem_recepcao(TransferId id) const { return receptores_.contains(id); }
  std::uint64_t ja_gravados() const { return ja_gravados_; }
  std::size_t recepcoes() const { return receptores_.size(); }

  ArquivosDoHost(ArquivosDoHost&&) = default;
  ArquivosDoHost& operator=(ArquivosDoHost&&) = default;
  // Ends every reception, deleting its partial file.
  ~ArquivosDoHost();

 private:
  ArquivosDoHost(std::filesystem::path pasta, LimitesDoRecebimento limites)
      : pasta_(std::move(pasta)), limites_(limites) {}
  void expurgar_grupos(Instante agora);
  bool liberar_ociosas(Instante agora, std::vector<Relato>& descartados);
  std::uint64_t reservado() const;
  void esquecer(TransferId id);
  // A failure relato for a marked reception that ends without its file.
  std::optional<Relato> falha(const files::Receptor& r, std::string texto) const;

  std::filesystem::path pasta_;
  LimitesDoRecebimento limites_;
  std::map<TransferId, files::Receptor> receptores_;
  std::map<TransferId, Instante> atividade_;
  std::map<std::uint64_t, std::vector<std::filesystem::path>> grupos_;
  std::map<std::uint64_t, Instante> atividade_dos_grupos_;
  std::uint64_t ja_gravados_ = 0;
};

struct DownloadConcluido {
  std::string nome;
  std::uint64_t tamanho = 0;
  friend bool operator==(const DownloadConcluido&, const DownloadConcluido&) = default;
};
struct DownloadFalhou {
  std::string texto;
  friend bool operator==(const DownloadFalhou&, const DownloadFalhou&) = default;
};
using ResultadoDoDownload = std::optional<std::variant<DownloadConcluido, DownloadFalhou>>;

class DownloadDoHost {
 public:
  // The offer of a host file, or why not. Only an absolute path, opened once
  // without blocking and judged on the descriptor: a regular file outside
  // the kernel's pseudo file systems.
  std::expected<Mensagem, std::string> iniciar_download(const std::filesystem::path& caminho);
  std::optional<Mensagem> proximo_bloco_do_download();
  ResultadoDoDownload tratar_resposta_do_download(const Mensagem& mensagem);
  std::optional<Andamento> progresso_do_download() const;
  // Blocks are due: the viewer accepted and the file is not all sent.
  bool enviando() const { return envio_ && envio_->estado().tipo == files::EstadoRemetente::Tipo::Enviando; }
  // The session's own cancellation: it sends Cancelamento and drops the send.
  void descartar() { envio_.reset(); }
  std::optional<TransferId> id() const;

 private:
  std::optional<files::Remetente> envio_;
  std::uint64_t proximo_id_ = kPrimeiroIdDeDownload;
};

}  // namespace qor::host
