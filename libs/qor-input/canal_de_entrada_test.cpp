#include <gtest/gtest.h>

#include "qor-input/canal_de_entrada.hpp"
#include "qor-input/injetor_falso.hpp"
#include "qor-input/testes/atencao_de_teste.hpp"
#include "qor-input/testes/linhas_de_log.hpp"

namespace qor::input {
namespace {

using E = proto::InputEvent;
using Linhas = std::vector<std::string>;

const Linhas kVarredura = {"tecla ControlLeft sobe", "tecla ControlRight sobe", "tecla ShiftLeft sobe",
                           "tecla ShiftRight sobe",  "tecla AltLeft sobe",      "tecla AltRight sobe",
                           "tecla MetaLeft sobe",    "tecla MetaRight sobe",    "concluir"};

MensagemDeEntrada evento(E e) { return {MensagemDeEntrada::Evento{std::move(e)}}; }
MensagemDeEntrada mover(std::int32_t x, std::int32_t y) { return evento(E{E::MouseMove{x, y}}); }

Linhas apos(const Linhas& l, Linhas cauda) {
  Linhas r = l;
  r.insert(r.end(), cauda.begin(), cauda.end());
  return r;
}

// The thread's body run on the test's thread over a queue filled and closed
// beforehand, so what is already waiting when a move is taken is known.
struct Laco {
  std::shared_ptr<RegistroDoInjetorFalso> r = std::make_shared<RegistroDoInjetorFalso>();
  ContadoresDeEntrada contadores;
  void rodar(std::vector<MensagemDeEntrada> fila, Mapeamento mapa = *Mapeamento::novo(100, 100, 100, 100, 0, 0)) {
    auto [tx, rx] = criar_canal_entre_threads<MensagemDeEntrada>();
    for (auto& m : fila) ASSERT_EQ(tx.tentar_enviar(std::move(m)), ResultadoDoEnvio::Enviado);
    { auto fechado = std::move(tx); }
    laco_de_entrada(std::make_unique<InjetorFalso>(r), std::move(mapa), std::move(rx), contadores);
  }
};

TEST(LacoDeEntrada, movimentos_absolutos_na_fila_se_fundem_no_mais_novo_sem_passar_outros_eventos) {
  Laco l;
  std::vector<MensagemDeEntrada> fila;
  fila.push_back(mover(1, 1));
  fila.push_back(mover(2, 2));
  fila.push_back(mover(3, 3));
  fila.push_back(evento(E{E::Key{Key::KeyA, true}}));
  fila.push_back(mover(4, 4));
  fila.push_back(evento(E{E::MouseMoveRelativo{1, 0}}));
  fila.push_back(evento(E{E::MouseMoveRelativo{2, 0}}));
  fila.push_back({MensagemDeEntrada::TamanhoDoViewer{50, 50}});
  fila.push_back(mover(5, 5));
  fila.push_back({MensagemDeEntrada::TamanhoDoViewer{0, 600}});
  fila.push_back(mover(6, 6));
  l.rodar(std::move(fila));
  EXPECT_EQ(l.r->linhas(),
            apos({"mover_mouse 3 3", "concluir", "tecla KeyA desce", "concluir", "mover_mouse 4 4", "concluir",
                  "mover_mouse_relativo 1 0", "concluir", "mover_mouse_relativo 2 0", "concluir",
                  "mover_mouse 10 10", "concluir", "mover_mouse 12 12", "concluir", "tecla KeyA sobe"},
                 kVarredura));
  EXPECT_EQ(l.contadores.colapsados, 2u);
  EXPECT_EQ(l.contadores.injecoes, 7u);
}

TEST(LacoDeEntrada, contagens_de_colapso_e_de_injecoes_aparecem_no_log_nas_centenas_e_a_cada_200) {
  testes::LinhasDeLog log("info");
  Laco l;
  l.r->falhar = [](const std::string& s) -> std::optional<ErroEntrada> {
    if (s == "rolar 0 1") return erro::Outro{"falhou"};
    return std::nullopt;
  };
  std::vector<MensagemDeEntrada> fila;
  for (int i = 0; i < 100; ++i) fila.push_back(mover(i, i));  // 99 merged
  for (int i = 0; i < 198; ++i) fila.push_back(evento(E{E::Scroll{0, 1}}));  // failures count too
  fila.push_back(mover(0, 0));
  fila.push_back(mover(1, 1));  // 100 merged
  for (int i = 0; i < 201; ++i) fila.push_back(evento(E{E::Scroll{0, 2}}));
  l.rodar(std::move(fila));
  EXPECT_EQ(l.contadores.colapsados, 100u);
  EXPECT_EQ(l.contadores.injecoes, 401u);
  auto colapsos = log.com("movimentos de mouse colapsados desde o início da sessão");
  ASSERT_EQ(colapsos.size(), 1u);
  EXPECT_NE(colapsos[0].find("colapsados=100"), std::string::npos) << colapsos[0];
  auto custos = log.com("custo médio de injetar um evento de entrada");
  ASSERT_EQ(custos.size(), 2u);
  EXPECT_NE(custos[0].find("injecoes=200 "), std::string::npos) << custos[0];
  EXPECT_NE(custos[1].find("injecoes=400 "), std::string::npos) << custos[1];
  EXPECT_EQ(log.com("falha ao injetar evento").size(), 198u);
}

TEST(LacoDeEntrada, media_em_microssegundos_soma_segundos_e_nanos_sem_estourar) {
  TempoTotal t;
  t.somar(std::chrono::nanoseconds(999'999'999));
  t.somar(std::chrono::nanoseconds(2));
  EXPECT_EQ(t.segundos, 1u);
  EXPECT_EQ(t.nanos, 1u);
  EXPECT_EQ(media_em_microssegundos(t, 2), 500'000u);
  TempoTotal enorme{.segundos = 18'000'000'000'000'000'000u, .nanos = 999'999'999};
  EXPECT_EQ(media_em_microssegundos(enorme, 1'000'000), 18'000'000'000'000'000'000u) << "passa de 2^64 µs no meio da conta";
}

TEST(CanalDeEntrada, o_que_foi_enfileirado_antes_de_aguardar_e_aplicado_e_depois_tudo_e_solto) {
  testes::LinhasDeLog log("info");
  auto r = std::make_shared<RegistroDoInjetorFalso>();
  r->digita_texto = false;
  auto c = CanalDeEntrada::iniciar_com([r] { return std::make_unique<InjetorFalso>(r); }, 1920, 1080, -1920, 0);
  ASSERT_TRUE(c) << c.error().texto();
  EXPECT_FALSE(c->digita_texto());
  ASSERT_TRUE(c->injetar(E{E::Key{Key::ShiftLeft, true}}));
  ASSERT_TRUE(c->injetar(E{E::MouseMove{0, 0}}));
  ASSERT_TRUE(c->tamanho_do_viewer(960, 540));
  ASSERT_TRUE(c->injetar(E{E::MouseMove{480, 270}}));
  ASSERT_TRUE(c->geometria_do_host(1280, 0, 0, 0)) << "quem valida é a thread";
  ASSERT_TRUE(c->injetar(E{E::MouseButton{MouseButton::Back, true}}));
  c->aguardar();
  EXPECT_EQ(r->linhas(), apos({"tecla ShiftLeft desce", "concluir", "mover_mouse -1920 0", "concluir",
                               "mover_mouse -960 540", "concluir", "botao Back desce", "concluir", "botao Back sobe",
                               "tecla ShiftLeft sobe"},
                              kVarredura));
  EXPECT_EQ(log.com("geometria de host inválida na troca de monitor; mantendo a anterior").size(), 1u);
  EXPECT_EQ(log.com("clique recebido pelo host button=Back pressed=true").size(), 1u);
  EXPECT_EQ(log.com("entradas pendentes liberadas").size(), 1u);

  EXPECT_FALSE(c->injetar(E{E::Key{Key::KeyA, true}}));
  EXPECT_FALSE(c->tamanho_do_viewer(10, 10));
  EXPECT_FALSE(c->geometria_do_host(10, 10, 0, 0));
  c->aguardar();
  EXPECT_EQ(r->linhas().size(), 19u) << "nada mais chegou ao injetor";
}

TEST(CanalDeEntrada, falhas_ao_abrir_e_ao_soltar_e_excecao_da_thread) {
  auto sem = CanalDeEntrada::iniciar_com([] { return std::unexpected(ErroEntrada(erro::SemBackend{})); }, 10, 10, 0, 0);
  ASSERT_FALSE(sem);
  EXPECT_TRUE(sem.error().eh<erro::SemBackend>());
  auto r = std::make_shared<RegistroDoInjetorFalso>();
  auto zero = CanalDeEntrada::iniciar_com([r] { return std::make_unique<InjetorFalso>(r); }, 0, 1080, 0, 0);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().texto(), "dimensão inválida: área do viewer é zero");

  testes::LinhasDeLog log("info");
  r->falhar = [](const std::string& l) -> std::optional<ErroEntrada> {
    if (l == "texto explode") throw std::runtime_error("estourou");
    if (l == "concluir") return erro::Outro{"sem conexão"};
    return std::nullopt;
  };
  {
    auto c = CanalDeEntrada::iniciar_com([r] { return std::make_unique<InjetorFalso>(r); }, 10, 10, 0, 0);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->injetar(E{E::Key{Key::AltLeft, true}}));
    ASSERT_TRUE(c->injetar(E{E::Text{"explode"}}));
    // The destructor joins, like aguardar.
  }
  auto linhas = r->linhas();
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas.back(), "concluir") << "a soltura roda enquanto a thread desmonta";
  EXPECT_EQ(std::count(linhas.begin(), linhas.end(), "tecla AltLeft sobe"), 2)
      << "a tecla presa e a varredura dos modificadores";
  EXPECT_EQ(log.com("FALHA AO SOLTAR TECLAS").size(), 1u);
  EXPECT_EQ(log.com("a thread de entrada entrou em pânico; teclas podem ter ficado presas nesta máquina").size(), 1u);
}

// Locally the sequence is raised from this process, so the policy that counts
// is the one for applications; it never travels to the injector as keys.
TEST(CanalDeEntrada, localmente_ctrl_alt_del_dispara_pela_politica_de_aplicativos_e_nada_apos_fechar) {
  struct Caso {
    const char* politica;
    bool disparou;
  };
  for (const Caso& caso : {Caso{"2", true}, Caso{"3", true}, Caso{"1", false}, Caso{"0", false}}) {
    SCOPED_TRACE(caso.politica);
    testes::PastaTemporaria pasta;
    pasta.escrever("SoftwareSASGeneration", caso.politica);
    auto sas = std::make_shared<testes::SasGravado>();
    AtencaoSegura atencao({.pasta_de_politicas = pasta.caminho(), .sas = sas});
    auto r = std::make_shared<RegistroDoInjetorFalso>();
    auto c = CanalDeEntrada::iniciar_com([r] { return std::make_unique<InjetorFalso>(r); }, 100, 100, 0, 0);
    ASSERT_TRUE(c) << c.error().texto();
    EXPECT_EQ(c->ctrl_alt_del(atencao), caso.disparou);
    EXPECT_EQ(sas->chamadas, caso.disparou ? std::vector<bool>{true} : std::vector<bool>{});
    c->aguardar();
    EXPECT_EQ(r->linhas(), kVarredura) << "o injetor só viu a soltura do fim";
    EXPECT_FALSE(c->ctrl_alt_del(atencao));
    EXPECT_EQ(sas->chamadas.size(), caso.disparou ? 1u : 0u) << "depois de fechada, nada dispara";
  }
}

TEST(CanalDeEntrada, pelo_ajudante_cada_operacao_vira_um_pedido_e_nada_apos_fechar) {
  auto [tx, rx] = criar_canal_entre_threads<proto::Pedido>();
  auto c = CanalDeEntrada::pelo_ajudante(tx, 1920, 1080, -1920, 0);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->digita_texto());
  ASSERT_TRUE(c->injetar(E{E::Text{"oi"}}));
  ASSERT_TRUE(c->tamanho_do_viewer(800, 600));
  ASSERT_TRUE(c->geometria_do_host(1280, 720, 0, 0));
  c->aguardar();
  EXPECT_FALSE(c->injetar(E{E::ReleaseAll{}}));
  c->aguardar();
  using P = proto::Pedido;
  std::vector<P> esperados = {P{P::AbrirEntrada{1920, 1080, -1920, 0}}, P{P::Injetar{E{E::Text{"oi"}}}},
                              P{P::TamanhoDoViewer{800, 600}}, P{P::GeometriaDoViewer{1280, 720, 0, 0}},
                              P{P::FecharEntrada{}}};
  for (const auto& e : esperados) {
    auto p = rx.receber_sem_esperar();
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, e) << proto::texto_do_pedido(*p);
  }
  EXPECT_EQ(rx.receber_sem_esperar(), std::unexpected(SemMensagem::Vazio)) << "o teste ainda tem um remetente";

  auto c2 = CanalDeEntrada::pelo_ajudante(tx, 10, 10, 0, 0);
  ASSERT_TRUE(c2);
  rx.fechar();
  EXPECT_FALSE(c2->injetar(E{E::ReleaseAll{}})) << "a tarefa do cliente do ajudante acabou";
  auto fechado = CanalDeEntrada::pelo_ajudante(tx, 10, 10, 0, 0);
  ASSERT_FALSE(fechado);
  EXPECT_EQ(fechado.error().texto(), "falha na injeção: o canal do ajudante já estava fechado");
}

}  // namespace
}  // namespace qor::input
