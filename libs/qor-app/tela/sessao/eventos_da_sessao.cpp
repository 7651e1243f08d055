#include "qor-app/tela/sessao/eventos_da_sessao.hpp"

#include <array>
#include <utility>
#include <vector>

#include "qor-app/tela/aplicativo.hpp"
#include "qor-app/tela/sessao/abas.hpp"
#include "qor-app/tela/traducao.hpp"
#include "qor-base/log.hpp"
#include "qor-base/unicode.hpp"

namespace qor::app {

namespace {

constexpr std::string_view kAlvo = "qorbridge";
constexpr std::size_t kLinhasDeTransferencia = 50;

template <class... F>
struct Visitante : F... {
  using F::operator()...;
};

// A picture whose bytes do not fill its size could not be drawn.
bool imagem_valida(const viewer::ImagemParaTela& imagem) {
  if (imagem.rgba.size() == std::uint64_t{imagem.largura} * imagem.altura * 4) return true;
  QOR_LOG_DEBUG(kAlvo, "imagem com tamanho errado descartada", log::campo("bytes", imagem.rgba.size()),
                log::campo("largura", imagem.largura), log::campo("altura", imagem.altura));
  return false;
}

std::vector<viewer::EventoDaSessao> pendentes(Receptor<viewer::EventoDaSessao>& receptor) {
  std::vector<viewer::EventoDaSessao> lista;
  while (auto e = receptor.tentar_receber()) lista.push_back(std::move(*e));
  return lista;
}

void escrever_arquivos_do_host(Aplicativo& app, std::vector<control::ArquivoClipboard> arquivos) {
  AbaDeSessao& aba = app.aba_ativa;
  if (!app.clipboard) {
    aba.registro_de_transferencias.push_back("clipboard remoto não aplicado: sem área de transferência");
    return;
  }
  control::ClipboardConteudo conteudo{control::ClipboardConteudo::Arquivos{std::move(arquivos)}};
  if (auto escrito = app.clipboard->escrever(conteudo); !escrito) {
    aba.registro_de_transferencias.push_back("clipboard remoto não aplicado: " + escrito.error().texto());
    return;
  }
  app.vigia_do_clipboard.clipboard_na_abertura = app.clipboard->sequencia();
  aba.registro_de_transferencias.push_back("arquivos do host prontos para colar (Ctrl+V)");
}

}  // namespace

bool linha_de_falha(std::string_view texto) {
  std::string minusculo = unicode::minusculas(texto);
  // "falhou" too: the session says "transferência falhou: …", which
  // "falha" does not match.
  static constexpr std::array<std::string_view, 6> kSinais = {"falha", "falhou", "erro", "recusad", "grande demais",
                                                              "cancel"};
  for (auto s : kSinais)
    if (minusculo.find(s) != std::string::npos) return true;
  return false;
}

void tratar_evento_da_aba_ativa(Aplicativo& app, viewer::EventoDaSessao evento) {
  namespace e = viewer::evento_da_sessao;
  AbaDeSessao& aba = app.aba_ativa;
  std::visit(
      Visitante{
          [&](e::Imagem& v) {
            if (imagem_valida(v.imagem)) aba.quadros_pendentes.push_back(std::move(v.imagem));
          },
          [&](e::TelaDoHost& v) { aba.resolucao_remota = Tamanho{v.largura, v.altura}; },
          [&](e::Cursor& v) { aba.cursor_remoto = PontoRemoto{v.x, v.y}; },
          [&](e::Situacao& v) { app.status = std::move(v.texto); },
          [&](e::Telemetria& v) {
            aba.transporte = std::move(v.transporte);
            aba.latencia_ms = v.rtt_ms;
          },
          [&](e::Chat& v) { aba.linhas_do_chat.push_back("remoto: " + v.texto); },
          [&](e::AvisoDoHost& v) {
            aba.linhas_do_chat.push_back("aviso: " + v.texto);
            app.notificar(std::move(v.texto), TipoDeNotificacao::Info);
          },
          [&](e::TelasDisponiveis& v) {
            aba.telas = std::move(v.telas);
            if (!aba.tela_escolhida && !aba.telas.empty()) {
              auto primaria = std::find_if(aba.telas.begin(), aba.telas.end(),
                                           [](const proto::TelaInfo& t) { return t.primary; });
              aba.tela_escolhida = (primaria != aba.telas.end() ? *primaria : aba.telas.front()).id;
            }
          },
          [&](e::Aviso& v) {
            aba.registro_de_transferencias.push_back(v.texto);
            while (aba.registro_de_transferencias.size() > kLinhasDeTransferencia)
              aba.registro_de_transferencias.pop_front();
            aba.transferencia_em_curso.reset();
            TipoDeNotificacao tipo = linha_de_falha(v.texto) ? TipoDeNotificacao::Erro : TipoDeNotificacao::Sucesso;
            app.notificar(std::move(v.texto), tipo);
          },
          [&](e::Progresso& v) { aba.transferencia_em_curso = TransferenciaEmCurso{std::move(v.nome), v.fracao}; },
          [&](e::ClipboardTexto& v) {
            if (!app.clipboard) return;
            control::ClipboardConteudo conteudo{control::ClipboardConteudo::Texto{std::move(v.texto)}};
            if (auto escrito = app.clipboard->escrever(conteudo); !escrito)
              QOR_LOG_WARN(kAlvo, "clipboard remoto não aplicado", log::campo("erro", escrito.error().texto()));
          },
          [&](e::ClipboardArquivos& v) { escrever_arquivos_do_host(app, std::move(v.arquivos)); },
          [&](e::ErroFs& v) { aba.erro_remoto = v.caminho + ": " + v.motivo; },
          [&](e::ConteudoDiretorio& v) {
            aba.pasta_remota = std::move(v.caminho);
            aba.entradas_remotas = std::move(v.entradas);
            aba.pasta_remota_acima = std::move(v.pai);
            aba.erro_remoto.reset();
          },
          // Both sides' key exchange is bound to the host's certificate.
          [&](e::Autenticado& v) { aba.codigo_da_sessao = std::move(v.fp_host); },
          [&](e::ConexaoAtiva& v) {
            aba.sessao_ligada->store(v.ativa);
            if (!v.ativa) app.fila_de_entrada.clear();
          },
          [&](e::SessaoEncerrada& v) {
            app.notificar("sessão encerrada: " + v.texto, TipoDeNotificacao::Info);
            encerrar_aba_ativa(app);
          },
          [&](e::FalhaAoConectar& v) {
            app.notificar(std::move(v.texto), TipoDeNotificacao::Erro);
            encerrar_aba_ativa(app);
          },
          [&](e::SenhaIncorreta&) {
            app.pedir_senha_para = app.ultimo_peer_aberto;
            app.senha_do_dialogo.apagar();
            if (!app.ultimo_peer_aberto) app.notificar(std::string(traduzir("senha incorreta")), TipoDeNotificacao::Erro);
            encerrar_aba_ativa(app);
          },
      },
      evento);
}

void tratar_eventos_da_aba_ativa(Aplicativo& app) {
  if (!app.aba_ativa.eventos_da_sessao) return;
  std::vector<viewer::EventoDaSessao> lista = pendentes(*app.aba_ativa.eventos_da_sessao);
  for (auto& evento : lista) {
    tratar_evento_da_aba_ativa(app, std::move(evento));
    // Ended: what is left came from that session.
    if (!app.aba_ativa.eventos_da_sessao) break;
  }
}

void tratar_evento_de_aba_de_fundo(AbaDeSessao& aba, viewer::EventoDaSessao evento) {
  namespace e = viewer::evento_da_sessao;
  auto terminar = [&] {
    aba.encerrada = true;
    aba.entrada.reset();
    aba.comandos_da_sessao.reset();
  };
  std::visit(Visitante{
                 [&](e::Imagem& v) {
                   if (!imagem_valida(v.imagem)) return;
                   aba.quadros_pendentes.clear();
                   aba.quadros_pendentes.push_back(std::move(v.imagem));
                 },
                 [&](e::Telemetria& v) { aba.latencia_ms = v.rtt_ms; },
                 [&](e::Chat& v) { aba.linhas_do_chat.push_back("remoto: " + v.texto); },
                 [&](e::ConexaoAtiva& v) { aba.sessao_ligada->store(v.ativa); },
                 // Each of these ends the session: its supervisor has returned.
                 [&](e::SessaoEncerrada&) { terminar(); },
                 [&](e::FalhaAoConectar&) { terminar(); },
                 [&](e::SenhaIncorreta&) { terminar(); },
                 [](auto&) {},
             },
             evento);
}

void tratar_eventos_das_abas_de_fundo(Aplicativo& app) {
  for (auto& aba : app.abas) {
    if (!aba.eventos_da_sessao) continue;
    for (auto& evento : pendentes(*aba.eventos_da_sessao)) tratar_evento_de_aba_de_fundo(aba, std::move(evento));
  }
}

}  // namespace qor::app
