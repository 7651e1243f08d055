#pragma once
// The viewer's file transfer within one session: one receiver for the host's
// files, at most one send of ours, the last Ctrl+C of files offered to the
// host, the session's quota of received bytes and one counter for ids and
// group numbers. Nothing here sends: every operation returns the messages
// for the host, in order, and the session loop writes them.
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qor-control/controle.hpp"
#include "qor-files/receptor.hpp"
#include "qor-files/remetente.hpp"
#include "qor-viewer/erro_do_viewer.hpp"

namespace qor::viewer {

// 16 GiB per received file, 32 GiB for all of a session's.
inline constexpr std::uint64_t kLimiteDoArquivoRecebido = 17'179'869'184ULL;
inline constexpr std::uint64_t kCotaDaSessao = 34'359'738'368ULL;

struct GrupoCtrlC {
  std::uint64_t grupo = 0;
  std::vector<std::filesystem::path> caminhos;  // in clipboard order
};

namespace evento_de_arquivo {
struct Progresso {
  std::string nome;
  std::uint64_t feitos = 0;
  std::uint64_t total = 0;  // never 0
  friend bool operator==(const Progresso&, const Progresso&) = default;
};
struct Recebido {
  std::filesystem::path caminho;  // the final path
  friend bool operator==(const Recebido&, const Recebido&) = default;
};
struct Entregue {
  std::string nome;
  friend bool operator==(const Entregue&, const Entregue&) = default;
};
struct Falhou {
  std::string texto;
  friend bool operator==(const Falhou&, const Falhou&) = default;
};
}  // namespace evento_de_arquivo

using EventoDeArquivo = std::variant<evento_de_arquivo::Progresso, evento_de_arquivo::Recebido,
                                     evento_de_arquivo::Entregue, evento_de_arquivo::Falhou>;

struct SaidaDeArquivos {
  std::vector<control::Controle> mensagens;  // for the host, in order
  std::optional<EventoDeArquivo> evento;
};

// Where received files go: the session's downloads folder, or without one the
// per-user private folder (never a shared temporary folder, where another
// user could plant a link under the name we are about to write).
std::expected<std::filesystem::path, ErroDoViewer> pasta_dos_recebidos(
    const std::optional<std::filesystem::path>& downloads);

class ArquivosDaSessao {
 public:
  // Not movable: the destructor deletes the partial file of a reception that
  // the round left unfinished, and a moved-from one must not.
  static ArquivosDaSessao novo(std::filesystem::path downloads) { return ArquivosDaSessao(std::move(downloads)); }
  ~ArquivosDaSessao();
  ArquivosDaSessao(const ArquivosDaSessao&) = delete;
  ArquivosDaSessao& operator=(const ArquivosDaSessao&) = delete;

  // A `Controle::Arquivo` from the host.
  SaidaDeArquivos receber_mensagem_de_arquivo(const control::Mensagem& mensagem);
  // Up to `n` messages of the running send, when it is sending.
  SaidaDeArquivos proximos_blocos_do_envio(std::size_t n);
  // A file the user chose; refused while another send is offering or sending.
  std::expected<control::Mensagem, ErroDoViewer> enviar_arquivo(const std::filesystem::path& caminho);
  // The person copied files: cancels our send, if any, and offers the group.
  std::expected<std::vector<control::Controle>, ErroDoViewer> clipboard_local_mudou(
      std::vector<std::filesystem::path> caminhos);
  // The host asks for one file of the last group. A request that finds a
  // send running waits its turn (none is returned now) and its offer comes
  // with the messages of whatever ends that send.
  std::expected<std::optional<control::Mensagem>, ErroDoViewer> atender_pedido_do_ctrl_c(std::uint64_t grupo,
                                                                                          std::uint32_t indice);
  std::vector<control::Controle> cancelar_tudo(const std::string& motivo);
  // The round ends: a reception in progress is ended and its partial file
  // deleted.
  void encerrar_recepcao();

  const files::Receptor& receptor() const { return receptor_; }
  const std::optional<files::Remetente>& envio() const { return envio_; }
  std::optional<control::TransferId> ultimo_envio_encerrado() const { return ultimo_envio_encerrado_; }
  const std::optional<GrupoCtrlC>& ctrl_c() const { return ctrl_c_; }
  std::uint64_t bytes_recebidos() const { return bytes_recebidos_; }
  std::uint64_t proximo_id() const { return proximo_id_; }
  // For tests that start from a session that already received this much.
  void definir_bytes_recebidos(std::uint64_t n) { bytes_recebidos_ = n; }

 private:
  explicit ArquivosDaSessao(std::filesystem::path downloads);

  std::expected<control::Mensagem, ErroDoViewer> ofertar_arquivo(const std::filesystem::path& caminho,
                                                                  std::optional<control::MarcaClipboard> marca);
  std::optional<EventoDeArquivo> tratar_resposta_do_envio(const control::Mensagem& mensagem);
  SaidaDeArquivos para_o_receptor(const control::Mensagem& mensagem);
  void descartar_envio();
  void reiniciar_receptor();
  // After a send ended: the oldest waiting Ctrl+C request's offer, if any.
  void ofertar_pedido_pendente(std::vector<control::Controle>& mensagens);

  std::filesystem::path destino_;
  files::Receptor receptor_;
  std::optional<files::Remetente> envio_;
  std::optional<control::TransferId> ultimo_envio_encerrado_;
  std::optional<GrupoCtrlC> ctrl_c_;
  std::deque<std::uint32_t> pedidos_pendentes_;  // indices of the kept group
  std::uint64_t bytes_recebidos_ = 0;
  std::uint64_t proximo_id_ = 1;
};

}  // namespace qor::viewer
