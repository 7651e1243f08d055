#include "qor-app/tela/sessao/eventos_da_sessao.hpp"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "qor-app/tela/testes/quadros_sem_janela.hpp"
#include "qor-app/tela/testes/sessao_de_teste.hpp"
#include "qor-app/testes/ambiente_temporario.hpp"
#include "qor-session/clipboard/area_falsa.hpp"

namespace qor::app {
namespace {

namespace e = viewer::evento_da_sessao;
using testes::AplicativoDeTeste;
using Tipo = TipoDeNotificacao;

constexpr std::uint32_t kPeer = 123456789;

struct Sessao : ::testing::Test {
  void SetUp() override {
    t.app.clipboard = std::make_shared<session::ClipboardDaMaquina>(area);
    s = t.abrir(kPeer);
    t.app.notificacoes.clear();
  }
  void aplicar(viewer::EventoDaSessao ev) {
    ASSERT_TRUE(s.enviar(std::move(ev)));
    tratar_eventos_da_aba_ativa(t.app);
  }
  testes::AmbienteTemporario ambiente;
  std::shared_ptr<session::AreaFalsa> area = std::make_shared<session::AreaFalsa>();
  AplicativoDeTeste t;
  testes::SessaoFalsa s;
};

TEST_F(Sessao, TheActiveTabTakesWhatItsSessionReports) {
  AbaDeSessao& aba = t.app.aba_ativa;
  aplicar(e::TelaDoHost{"Tela 1", 1920, 1080});
  EXPECT_EQ(aba.resolucao_remota, (Tamanho{1920, 1080}));
  aplicar(e::Cursor{10, -3, 7});
  EXPECT_EQ(aba.cursor_remoto, (PontoRemoto{10, -3}));
  aplicar(e::Situacao{"reconectando… (1)"});
  EXPECT_EQ(t.app.status, "reconectando… (1)");
  aplicar(e::Telemetria{"QUIC", 42});
  EXPECT_EQ(aba.transporte, "QUIC");
  EXPECT_EQ(aba.latencia_ms, 42u);
  aplicar(e::Chat{"oi"});
  aplicar(e::AvisoDoHost{"a sessão vai encerrar"});
  EXPECT_EQ(aba.linhas_do_chat, (std::vector<std::string>{"remoto: oi", "aviso: a sessão vai encerrar"}));
  ASSERT_EQ(t.app.notificacoes.size(), 1u);
  EXPECT_EQ(t.app.notificacoes[0].tipo, Tipo::Info);
  aplicar(e::Progresso{"a.txt", 0.5f});
  ASSERT_TRUE(aba.transferencia_em_curso);
  EXPECT_EQ(aba.transferencia_em_curso->nome, "a.txt");
  aplicar(e::Autenticado{"AB:CD", "EF:01"});
  EXPECT_EQ(aba.codigo_da_sessao, "AB:CD");
  aplicar(e::ConteudoDiretorio{"/casa", "/", {}});
  EXPECT_EQ(aba.pasta_remota, "/casa");
  EXPECT_EQ(aba.pasta_remota_acima, "/");
  aplicar(e::ErroFs{"/raiz", "permissão negada"});
  EXPECT_EQ(aba.erro_remoto, "/raiz: permissão negada");
  aplicar(e::ClipboardTexto{"copiado lá"});
  EXPECT_EQ(area->estado().texto, "copiado lá");
  t.app.fila_de_entrada.push_back({proto::InputEvent::ReleaseAll{}});
  aplicar(e::ConexaoAtiva{false});
  EXPECT_FALSE(aba.sessao_ligada->load());
  EXPECT_TRUE(t.app.fila_de_entrada.empty());
  aplicar(e::ConexaoAtiva{true});
  EXPECT_TRUE(aba.sessao_ligada->load());
}

TEST_F(Sessao, TheHostsCopiedFilesReachTheClipboardAndAreNotOfferedBack) {
  aplicar(e::ClipboardArquivos{{control::ArquivoClipboard{"nota.txt", {'o', 'i'}}}});
  EXPECT_EQ(t.app.aba_ativa.registro_de_transferencias.back(), "arquivos do host prontos para colar (Ctrl+V)");
  EXPECT_EQ(t.app.vigia_do_clipboard.clipboard_na_abertura, area->sequencia());
  area->mudar([](auto& e) { e.falha_ao_escrever = session::ClipboardError::indisponivel("sem dono"); });
  aplicar(e::ClipboardArquivos{{control::ArquivoClipboard{"nota.txt", {'o', 'i'}}}});
  EXPECT_TRUE(t.app.aba_ativa.registro_de_transferencias.back().starts_with("clipboard remoto não aplicado: "));
}

TEST_F(Sessao, TransferLinesAreErrorsByTheirWords) {
  struct Caso {
    const char* linha;
    Tipo tipo;
  };
  const Caso casos[] = {
      {"arquivo recebido: a.txt", Tipo::Sucesso},
      {"cancelado por quem assiste", Tipo::Erro},
      {"transferência falhou: disco cheio", Tipo::Erro},
      {"Falha ao gravar", Tipo::Erro},
      {"o host RECUSOU: recusado", Tipo::Erro},
      {"arquivo grande demais", Tipo::Erro},
      {"erro de leitura", Tipo::Erro},
  };
  t.app.aba_ativa.transferencia_em_curso = TransferenciaEmCurso{"a", 0.1f};
  for (const auto& c : casos) {
    t.app.notificacoes.clear();
    aplicar(e::Aviso{c.linha});
    ASSERT_EQ(t.app.notificacoes.size(), 1u) << c.linha;
    EXPECT_EQ(t.app.notificacoes[0].tipo, c.tipo) << c.linha;
    EXPECT_EQ(t.app.status, c.linha);
  }
  EXPECT_FALSE(t.app.aba_ativa.transferencia_em_curso);
  for (int i = 0; i < 60; ++i) aplicar(e::Aviso{"linha " + std::to_string(i)});
  ASSERT_EQ(t.app.aba_ativa.registro_de_transferencias.size(), 50u);
  EXPECT_EQ(t.app.aba_ativa.registro_de_transferencias.front(), "linha 10");
}

TEST_F(Sessao, ScreensChooseThePrimaryElseTheFirst) {
  aplicar(e::TelasDisponiveis{});
  EXPECT_FALSE(t.app.aba_ativa.tela_escolhida);
  aplicar(e::TelasDisponiveis{{{7, "A", 800, 600, false}, {9, "B", 1920, 1080, false}}});
  EXPECT_EQ(t.app.aba_ativa.tela_escolhida, 7u);
  t.app.aba_ativa.tela_escolhida.reset();
  aplicar(e::TelasDisponiveis{{{7, "A", 800, 600, false}, {9, "B", 1920, 1080, true}}});
  EXPECT_EQ(t.app.aba_ativa.tela_escolhida, 9u);
}

TEST_F(Sessao, AnEndedSessionShowsItsReasonAndTheHomeLayout) {
  ASSERT_TRUE(s.enviar(e::SessaoEncerrada{"o host saiu"}));
  ASSERT_TRUE(s.enviar(e::Chat{"depois do fim"}));
  tratar_eventos_da_aba_ativa(t.app);
  EXPECT_EQ(t.app.status, "sessão encerrada: o host saiu");
  EXPECT_FALSE(t.app.em_sessao);
  EXPECT_TRUE(s.canais_fechados());
  // What came after the end belonged to that session.
  EXPECT_TRUE(t.app.aba_ativa.linhas_do_chat.empty());
}

TEST_F(Sessao, AFailureEndsTheTabWithAnErrorNotice) {
  aplicar(e::FalhaAoConectar{"host fora do ar"});
  ASSERT_EQ(t.app.notificacoes.size(), 1u);
  EXPECT_EQ(t.app.notificacoes[0].tipo, Tipo::Erro);
  EXPECT_EQ(t.app.status, "host fora do ar");
  EXPECT_FALSE(t.app.em_sessao);
}

TEST_F(Sessao, AWrongPasswordAsksAgainAndTheAnswerReopensTheTab) {
  aplicar(e::SenhaIncorreta{});
  EXPECT_EQ(t.app.pedir_senha_para, proto::PeerId::novo(kPeer).value());
  EXPECT_TRUE(t.app.notificacoes.empty());
  EXPECT_FALSE(t.app.em_sessao);
  EXPECT_TRUE(s.canais_fechados());

  testes::QuadrosSemJanela quadros;
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
  auto desenhar = [&] { t.app.dialogo_de_senha_pendente(); };
  auto digitar_e_confirmar = [&](const char* texto) {
    quadros.quadro(desenhar);  // the empty field takes the focus
    quadros.quadro(desenhar);
    for (const char* c = texto; *c; ++c) io.AddInputCharacter(static_cast<unsigned>(*c));
    quadros.quadro(desenhar);
    io.KeysDown[GLFW_KEY_ENTER] = true;
    quadros.quadro(desenhar);
    io.KeysDown[GLFW_KEY_ENTER] = false;
    quadros.quadro(desenhar);
  };
  // Blank: the dialog stays, with what was typed.
  digitar_e_confirmar("   ");
  EXPECT_TRUE(t.app.pedir_senha_para);
  EXPECT_EQ(t.app.senha_do_dialogo.texto(), "   ");
  t.app.senha_do_dialogo.apagar();
  digitar_e_confirmar("abc");
  EXPECT_FALSE(t.app.pedir_senha_para);
  EXPECT_TRUE(t.app.senha_do_dialogo.empty());
  EXPECT_EQ(t.app.senha_digitada.texto(), "abc");
  EXPECT_EQ(t.app.senha_digitada_para, proto::PeerId::novo(kPeer).value());
  EXPECT_TRUE(t.app.em_sessao);
  testes::SessaoFalsa nova = t.receber();
  EXPECT_EQ(nova.senha, "abc");
  EXPECT_EQ(nova.peer, proto::PeerId::novo(kPeer).value());
  // The toolkit's own copy of the field is gone too.
  const ImGuiInputTextState& estado = ImGui::GetCurrentContext()->InputTextState;
  for (int i = 0; i < estado.TextW.Capacity; ++i) EXPECT_EQ(estado.TextW.Data[i], 0) << i;
}

TEST(SessaoSemPeer, AWrongPasswordWithoutAnOpenedPeerIsANotice) {
  testes::AmbienteTemporario ambiente;
  AplicativoDeTeste t;
  testes::SessaoFalsa s = t.abrir(kPeer);
  t.app.ultimo_peer_aberto.reset();
  ASSERT_TRUE(s.enviar(e::SenhaIncorreta{}));
  tratar_eventos_da_aba_ativa(t.app);
  EXPECT_FALSE(t.app.pedir_senha_para);
  EXPECT_EQ(t.app.status, "senha incorreta");
}

TEST(AbasDeFundo, KeepTheirNewestPictureAndEndOnEveryKindOfEnd) {
  struct Caso {
    const char* nome;
    viewer::EventoDaSessao fim;
  };
  std::vector<Caso> casos;
  casos.push_back({"Encerrada", e::SessaoEncerrada{"x"}});
  casos.push_back({"Falha", e::FalhaAoConectar{"x"}});
  casos.push_back({"SenhaIncorreta", e::SenhaIncorreta{}});
  for (auto& c : casos) {
    testes::AmbienteTemporario ambiente;
    AplicativoDeTeste t;
    testes::SessaoFalsa fundo = t.abrir(111111111);
    testes::SessaoFalsa frente = t.abrir(222222222);
    ASSERT_EQ(t.app.abas.size(), 1u);
    for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(fundo.enviar(e::Imagem{testes::imagem(4, 4, i * 3000)}));
    ASSERT_TRUE(fundo.enviar(e::Telemetria{"WebRTC", 80}));
    ASSERT_TRUE(fundo.enviar(e::Chat{"psiu"}));
    ASSERT_TRUE(fundo.enviar(e::Situacao{"não muda o status"}));
    tratar_eventos_das_abas_de_fundo(t.app);
    AbaDeSessao& aba = t.app.abas[0];
    ASSERT_EQ(aba.quadros_pendentes.size(), 1u) << c.nome;
    EXPECT_EQ(aba.quadros_pendentes[0].carimbo, 6000u);
    EXPECT_EQ(aba.latencia_ms, 80u);
    EXPECT_TRUE(aba.transporte.empty());
    EXPECT_EQ(aba.linhas_do_chat, (std::vector<std::string>{"remoto: psiu"}));
    EXPECT_EQ(t.app.status, "conectando a 222 222 222…");
    ASSERT_TRUE(fundo.enviar(std::move(c.fim)));
    tratar_eventos_das_abas_de_fundo(t.app);
    EXPECT_TRUE(aba.encerrada) << c.nome;
    EXPECT_FALSE(aba.entrada) << c.nome;
    EXPECT_FALSE(aba.comandos_da_sessao) << c.nome;
    EXPECT_TRUE(t.app.em_sessao);
    EXPECT_FALSE(frente.canais_fechados());
  }
}

TEST(Imagens, APictureWhoseBytesDoNotFillItsSizeIsDropped) {
  testes::AmbienteTemporario ambiente;
  AplicativoDeTeste t;
  testes::SessaoFalsa s = t.abrir(kPeer);
  viewer::ImagemParaTela curta = testes::imagem(4, 4, 0);
  curta.rgba.pop_back();
  ASSERT_TRUE(s.enviar(e::Imagem{std::move(curta)}));
  ASSERT_TRUE(s.enviar(e::Imagem{testes::imagem(4, 4, 3000)}));
  tratar_eventos_da_aba_ativa(t.app);
  ASSERT_EQ(t.app.aba_ativa.quadros_pendentes.size(), 1u);
  EXPECT_EQ(t.app.aba_ativa.quadros_pendentes[0].carimbo, 3000u);
}

}  // namespace
}  // namespace qor::app
