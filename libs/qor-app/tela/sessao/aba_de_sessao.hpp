#pragma once
// The record of one session tab: its three channel ends to the viewer
// session, the picture and what the session reported, and the choices the
// toolbar and menu keep per tab. Dropping it drops the channel ends, which
// ends its session.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "qor-app/tela/redesenho.hpp"
#include "qor-app/tela/sessao/texturas.hpp"
#include "qor-base/canal.hpp"
#include "qor-control/entrada_fs.hpp"
#include "qor-proto/input_event.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/tela_info.hpp"
#include "qor-viewer/sessao/canal_da_aba.hpp"

namespace qor::app {

struct Tamanho {
  std::uint32_t largura = 0, altura = 0;
  friend bool operator==(const Tamanho&, const Tamanho&) = default;
};
struct PontoRemoto {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const PontoRemoto&, const PontoRemoto&) = default;
};
struct TransferenciaEmCurso {
  std::string nome;
  float fracao = 0;
};

// How the picture fills the area.
enum Encaixe : std::uint8_t { kTamanhoReal = 0, kAProporcao = 1, kPreencher = 2 };
// Which side panel is open.
enum PainelLateral : std::uint8_t { kPainelArquivos = 0, kPainelChat = 1, kSemPainel = 2 };

struct AbaDeSessao {
  static AbaDeSessao nova() { return {}; }

  std::optional<Textura> textura;
  std::string nome;
  std::vector<std::string> linhas_do_chat;
  std::string rascunho_do_chat;
  std::deque<std::string> registro_de_transferencias;  // newest 50
  std::string pasta_remota;
  std::vector<control::EntradaFs> entradas_remotas;
  std::optional<std::string> pasta_remota_acima;
  std::optional<std::string> erro_remoto;
  std::deque<viewer::ImagemParaTela> quadros_pendentes;
  std::deque<float> historico_de_latencia, historico_de_quadros, historico_de_banda;
  std::string transporte;
  std::vector<proto::TelaInfo> telas;
  std::optional<TransferenciaEmCurso> transferencia_em_curso;
  std::optional<std::string> codigo_da_sessao;
  std::optional<proto::PeerId> peer;
  std::optional<std::uint32_t> latencia_ms;
  std::optional<std::uint32_t> tela_escolhida;
  std::optional<proto::PeerId> peer_do_chat;
  std::optional<Relogio::time_point> ajuste_pendente_desde;
  // Shared with the viewer session and the tab's key forwarding.
  std::shared_ptr<std::atomic<bool>> sessao_ligada = std::make_shared<std::atomic<bool>>(true);
  std::uint64_t quadros_descartados = 0;
  double ultimo_tique = 0.0;
  std::optional<Receptor<viewer::EventoDaSessao>> eventos_da_sessao;
  std::optional<Remetente<proto::InputEvent>> entrada;
  std::optional<Remetente<viewer::ComandoDaSessao>> comandos_da_sessao;
  std::optional<Tamanho> tamanho_do_quadro;
  std::optional<Tamanho> resolucao_remota;
  std::optional<PontoRemoto> cursor_remoto;
  std::optional<Tamanho> resolucao_pedida;
  std::optional<ImVec2> ultimo_ponteiro_local;
  std::optional<PontoRemoto> ultima_posicao_enviada;
  bool chat_focado_antes = false;
  std::uint32_t quadros_no_intervalo = 0, quadros_por_segundo = 0, kbps = 0;
  std::uint32_t teto_fps = 0;  // 0: automatic
  bool encerrada = false;
  bool estatisticas_visiveis = false;
  bool ajustar_resolucao = false;
  bool mouse_relativo = false;
  std::uint8_t encaixe = kTamanhoReal;
  std::uint8_t preset = 1;  // 0 speed, 1 balanced, 2 quality
  std::uint8_t painel_lateral = kSemPainel;
  bool arquivos_remotos_abertos = false;
  bool confirmar_limpeza_do_chat = false;
};

// One attempt on the tab's bounded command channel; dropped when full or
// closed, or when the tab has none.
void enviar_comando(AbaDeSessao& aba, viewer::ComandoDaSessao comando);

}  // namespace qor::app
