#pragma once
// What travels between a viewer session and its tab: events to the tab,
// commands from it, and the record one round of the session hands back to
// the supervisor. The session loop offers its events without waiting (a
// full or closed channel drops them); the supervisor's status events and
// `ConexaoAtiva` wait for room.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor-base/canal.hpp"
#include "qor-control/clipboard.hpp"
#include "qor-control/entrada_fs.hpp"
#include "qor-proto/input_event.hpp"
#include "qor-proto/tela_info.hpp"
#include "qor-viewer/conexao/conexao.hpp"
#include "qor-viewer/decodificacao/estado_do_video.hpp"
#include "qor-viewer/erro_do_viewer.hpp"

namespace qor::viewer {

namespace evento_da_sessao {
struct Imagem { ImagemParaTela imagem; };
struct TelaDoHost { std::string nome; std::uint32_t largura = 0; std::uint32_t altura = 0; };
struct Cursor { std::int32_t x = 0; std::int32_t y = 0; std::uint32_t serial = 0; };
// `transporte` is "QUIC" or "WebRTC"; the round-trip time is known for QUIC only.
struct Telemetria { std::string transporte; std::optional<std::uint32_t> rtt_ms; };
struct Situacao { std::string texto; };
struct Chat { std::string texto; };
struct AvisoDoHost { std::string texto; };
struct TelasDisponiveis { std::vector<proto::TelaInfo> telas; };
struct Aviso { std::string texto; };
struct Progresso { std::string nome; float fracao = 0.0f; };
struct ClipboardTexto { std::string texto; };
struct ClipboardArquivos { std::vector<control::ArquivoClipboard> arquivos; };
struct ErroFs { std::string caminho; std::string motivo; };
struct ConteudoDiretorio {
  std::string caminho;
  std::optional<std::string> pai;
  std::vector<control::EntradaFs> entradas;
};
// The supervisor's status.
struct Autenticado { std::string fp_host; std::string fp_viewer; };
struct ConexaoAtiva { bool ativa = false; };
struct SessaoEncerrada { std::string texto; };
struct FalhaAoConectar { std::string texto; };
struct SenhaIncorreta {};
}  // namespace evento_da_sessao

using EventoDaSessao =
    std::variant<evento_da_sessao::Imagem, evento_da_sessao::TelaDoHost, evento_da_sessao::Cursor,
                 evento_da_sessao::Telemetria, evento_da_sessao::Situacao, evento_da_sessao::Chat,
                 evento_da_sessao::AvisoDoHost, evento_da_sessao::TelasDisponiveis, evento_da_sessao::Aviso,
                 evento_da_sessao::Progresso, evento_da_sessao::ClipboardTexto, evento_da_sessao::ClipboardArquivos,
                 evento_da_sessao::ErroFs, evento_da_sessao::ConteudoDiretorio, evento_da_sessao::Autenticado,
                 evento_da_sessao::ConexaoAtiva, evento_da_sessao::SessaoEncerrada,
                 evento_da_sessao::FalhaAoConectar, evento_da_sessao::SenhaIncorreta>;

namespace comando_da_sessao {
struct Chat { std::string texto; };
struct CopiarArquivos { std::vector<std::filesystem::path> caminhos; };
struct SelecionarTela { std::uint32_t id = 0; };
struct TetoDeQuadros { std::uint32_t fps = 0; };
struct AjustarResolucao { std::uint32_t largura = 0; std::uint32_t altura = 0; };
struct CtrlAltDel {};
struct PedirKeyframe {};
struct BloquearTela {};
struct Qualidade { std::uint32_t max_kbps = 0; };
struct EnviarArquivo { std::filesystem::path caminho; };
struct ListarDiretorio { std::string caminho; };
struct BaixarArquivo { std::string caminho; };
struct CancelarTransferencias {};
struct Clipboard { control::ClipboardConteudo conteudo; };
}  // namespace comando_da_sessao

using ComandoDaSessao =
    std::variant<comando_da_sessao::Chat, comando_da_sessao::CopiarArquivos, comando_da_sessao::SelecionarTela,
                 comando_da_sessao::TetoDeQuadros, comando_da_sessao::AjustarResolucao, comando_da_sessao::CtrlAltDel,
                 comando_da_sessao::PedirKeyframe, comando_da_sessao::BloquearTela, comando_da_sessao::Qualidade,
                 comando_da_sessao::EnviarArquivo, comando_da_sessao::ListarDiretorio,
                 comando_da_sessao::BaixarArquivo, comando_da_sessao::CancelarTransferencias,
                 comando_da_sessao::Clipboard>;

using RemetenteDeEventos = Remetente<EventoDaSessao>;

struct FimDaRodada {
  // Why the host ended the round, when it gave a reason.
  std::optional<std::string> motivo_do_host;
  std::variant<EstatisticasDeVideo, ErroDoViewer> video;
  // Absent once the tab closed them.
  std::optional<Receptor<proto::InputEvent>> input_rx;
  std::optional<Receptor<ComandoDaSessao>> comandos_rx;
  // The connection dropped while the tab still listens: reconnect and resume.
  bool caiu = false;
  // The connection rebuilt and authenticated anew under the same session:
  // the loop left without `desconectar` (which would end the session at the
  // server) and the supervisor starts the next round with it at once.
  std::optional<ConexaoEstabelecida> refeita;
};

// Never waits: "sent", "full" or "closed".
ResultadoDoEnvio oferecer(RemetenteDeEventos& eventos, EventoDaSessao evento);

// done ÷ total in 32-bit floating point, at most 1.0, and 0.0 for a zero total.
float fracao(std::uint64_t feito, std::uint64_t total);

}  // namespace qor::viewer
