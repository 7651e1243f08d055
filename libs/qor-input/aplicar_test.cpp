#include <gtest/gtest.h>

#include "qor-input/aplicar.hpp"
#include "qor-input/injetor_falso.hpp"
#include "qor-input/testes/linhas_de_log.hpp"

namespace qor::input {
namespace {

using E = proto::InputEvent;
using Linhas = std::vector<std::string>;

const Linhas kVarredura = {"tecla ControlLeft sobe", "tecla ControlRight sobe", "tecla ShiftLeft sobe",
                           "tecla ShiftRight sobe",  "tecla AltLeft sobe",      "tecla AltRight sobe",
                           "tecla MetaLeft sobe",    "tecla MetaRight sobe"};

Linhas mais(Linhas a, const Linhas& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Montagem {
  std::shared_ptr<RegistroDoInjetorFalso> r = std::make_shared<RegistroDoInjetorFalso>();
  InjetorFalso injetor{r};
  Pressionados pressionados;
  Mapeamento mapa = *Mapeamento::novo(1920, 1080, 1920, 1080, 0, 0);
  ResultadoDeEntrada aplicar(E::Key k) { return aplicar_evento(injetor, pressionados, mapa, E{k}); }
  ResultadoDeEntrada aplicar(E e) { return aplicar_evento(injetor, pressionados, mapa, std::move(e)); }
};

TEST(Aplicar, solta_botoes_depois_teclas_comuns_depois_modificadores_e_varre_os_oito) {
  testes::LinhasDeLog log;
  Montagem m;
  for (auto k : {Key::KeyA, Key::ShiftLeft, Key::Digit1}) ASSERT_TRUE(m.aplicar(E::Key{k, true}));
  ASSERT_TRUE(m.aplicar(E{E::MouseButton{MouseButton::Left, true}}));
  EXPECT_TRUE(m.pressionados.tecla_pressionada(Key::ShiftLeft));
  auto antes = m.r->linhas().size();
  ASSERT_TRUE(m.aplicar(E{E::ReleaseAll{}}));
  auto linhas = m.r->linhas();
  Linhas soltura(linhas.begin() + static_cast<std::ptrdiff_t>(antes), linhas.end());
  EXPECT_EQ(soltura, mais(mais({"botao Left sobe", "tecla Digit1 sobe", "tecla KeyA sobe", "tecla ShiftLeft sobe"},
                               kVarredura),
                          {"concluir"}));
  EXPECT_TRUE(m.pressionados.vazio());
  auto linha = log.com("soltando entradas pendentes");
  ASSERT_EQ(linha.size(), 1u);
  EXPECT_NE(linha[0].find("teclas=3 botoes=1"), std::string::npos) << linha[0];

  // Nothing held: no line, still the sweep and one concluir.
  auto antes2 = m.r->linhas().size();
  ASSERT_TRUE(m.aplicar(E{E::ReleaseAll{}}));
  auto depois = m.r->linhas();
  EXPECT_EQ(Linhas(depois.begin() + static_cast<std::ptrdiff_t>(antes2), depois.end()), mais(kVarredura, {"concluir"}));
  EXPECT_EQ(log.com("soltando entradas pendentes").size(), 1u);
}

TEST(Aplicar, ordem_de_soltura_por_nome_em_bytes_com_modificadores_no_fim) {
  Pressionados p;
  for (auto k : {Key::ShiftRight, Key::F2, Key::AltLeft, Key::KeyZ, Key::F10, Key::MetaLeft, Key::Digit9,
                 Key::ArrowUp, Key::ControlRight, Key::F1})
    EXPECT_TRUE(p.registrar_tecla(k, true));
  EXPECT_FALSE(p.registrar_tecla(Key::F2, true)) << "já estava pressionada";
  EXPECT_FALSE(p.registrar_tecla(Key::KeyQ, false)) << "não estava pressionada";
  for (auto b : {MouseButton::Right, MouseButton::Left, MouseButton::Forward, MouseButton::Back, MouseButton::Middle})
    p.registrar_botao(b, true);
  auto s = p.drenar_ordenados();
  EXPECT_EQ(s.teclas, (std::vector<Key>{Key::ArrowUp, Key::Digit9, Key::F1, Key::F10, Key::F2, Key::KeyZ, Key::AltLeft,
                                         Key::ControlRight, Key::MetaLeft, Key::ShiftRight}));
  EXPECT_EQ(s.botoes, (std::vector<MouseButton>{MouseButton::Back, MouseButton::Forward, MouseButton::Left,
                                                MouseButton::Middle, MouseButton::Right}));
  EXPECT_TRUE(p.vazio());
  EXPECT_TRUE(p.drenar_ordenados().teclas.empty());
}

TEST(Aplicar, injecao_que_falha_nao_registra_nem_conclui_e_soltura_que_falha_segue_a_varredura) {
  testes::LinhasDeLog log;
  Montagem m;
  m.r->falhar = [](const std::string& l) -> std::optional<ErroEntrada> {
    if (l == "tecla KeyB desce" || l == "tecla F5 sobe" || l == "tecla KeyC sobe" || l == "botao Right sobe")
      return erro::FalhaNaInjecao{"recusado"};
    return std::nullopt;
  };
  auto r = m.aplicar(E::Key{Key::KeyB, true});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().eh<erro::FalhaNaInjecao>());
  EXPECT_FALSE(m.pressionados.tecla_pressionada(Key::KeyB));
  EXPECT_EQ(m.r->linhas(), (Linhas{"tecla KeyB desce"})) << "sem concluir";

  ASSERT_TRUE(m.aplicar(E::Key{Key::F5, true}));
  ASSERT_FALSE(m.aplicar(E::Key{Key::F5, false}));
  EXPECT_TRUE(m.pressionados.tecla_pressionada(Key::F5)) << "uma soltura que não chegou continua registrada";
  ASSERT_TRUE(m.aplicar(E::Key{Key::KeyC, true}));
  ASSERT_TRUE(m.aplicar(E{E::MouseButton{MouseButton::Right, true}}));
  ASSERT_TRUE(m.aplicar(E{E::Text{"ABC"}}));
  EXPECT_FALSE(m.pressionados.tecla_pressionada(Key::ShiftLeft)) << "texto não mexe nos conjuntos";

  EXPECT_TRUE(soltar_pendentes(m.injetor, m.pressionados)) << "falhas da varredura não chegam a quem chama";
  auto linhas = m.r->linhas();
  EXPECT_EQ(linhas.back(), "concluir");
  EXPECT_EQ(std::count(linhas.begin(), linhas.end(), "tecla ControlLeft sobe"), 1);
  ASSERT_EQ(log.com("falha ao soltar botão").size(), 1u);
  EXPECT_NE(log.com("falha ao soltar botão")[0].find("b=Right erro=falha na injeção: recusado"), std::string::npos);
  auto teclas = log.com("falha ao soltar tecla");
  ASSERT_EQ(teclas.size(), 2u);
  EXPECT_NE(teclas[0].find("k=F5 "), std::string::npos) << teclas[0];
  EXPECT_NE(teclas[1].find("k=\"tecla de texto\""), std::string::npos) << "KeyC não vai ao log: " << teclas[1];
  for (const auto& l : log.todas()) EXPECT_EQ(l.find("KeyC"), std::string::npos) << l;
}

TEST(Aplicar, movimento_absoluto_passa_pelo_mapeamento_e_relativo_nao) {
  Montagem m;
  m.mapa = *Mapeamento::novo(960, 540, 1920, 1080, -1920, 0);
  ASSERT_TRUE(m.aplicar(E{E::MouseMove{480, 270}}));
  ASSERT_TRUE(m.aplicar(E{E::MouseMoveRelativo{-3, 4}}));
  ASSERT_TRUE(m.aplicar(E{E::Scroll{-2, 3}}));
  EXPECT_EQ(m.r->linhas(), (Linhas{"mover_mouse -960 540", "concluir", "mover_mouse_relativo -3 4", "concluir",
                                   "rolar -2 3", "concluir"}));
}

TEST(Mapeamento, escala_margens_truncamento_e_bordas) {
  struct Caso {
    std::uint32_t vl, va, hl, ha;
    std::int32_t hx, hy, x, y, ex, ey;
  };
  const Caso casos[] = {
      {960, 540, 1920, 1080, 0, 0, 480, 270, 960, 540},
      {1000, 540, 1920, 1080, 0, 0, 20, 0, 0, 0},
      {1000, 540, 1920, 1080, 0, 0, 500, 270, 960, 540},
      {1000, 540, 1920, 1080, 0, 0, 10, 0, 0, 0},
      {1000, 540, 1920, 1080, 0, 0, 990, 539, 1919, 1078},
      {1280, 1024, 1920, 1080, 0, 0, 640, 152, 960, 0},
      {1280, 1024, 1920, 1080, 0, 0, 640, 100, 960, 0},
      {1920, 1080, 1920, 1080, 1920, 0, 0, 0, 1920, 0},
      {1920, 1080, 1920, 1080, 1920, 0, 1919, 1079, 3839, 1079},
      {1920, 1080, 1920, 1080, -1280, 0, -5, 2000, -1280, 1079},
      {1280, 720, 1920, 1080, 0, 0, 1, 0, 1, 0},
      {1280, 720, 1920, 1080, 0, 0, 3, 0, 4, 0},
      {1280, 720, 1920, 1080, 0, 0, 1279, 0, 1918, 0},
      {1280, 720, 1920, 1080, 0, 0, -2147483647 - 1, 2147483647, 0, 1079},
  };
  for (const auto& c : casos) {
    auto m = Mapeamento::novo(c.vl, c.va, c.hl, c.ha, c.hx, c.hy);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->mapear_coordenadas(c.x, c.y), std::pair(c.ex, c.ey))
        << c.vl << "x" << c.va << " -> " << c.hl << "x" << c.ha << " (" << c.x << "," << c.y << ")";
  }
}

TEST(Mapeamento, tamanhos_zero_sao_recusados_e_o_anterior_fica) {
  struct Caso {
    std::uint32_t vl, va, hl, ha;
    const char* texto;
  };
  for (const auto& c : {Caso{0, 600, 0, 0, "dimensão inválida: área do viewer é zero"},
                        {800, 0, 1920, 1080, "dimensão inválida: área do viewer é zero"},
                        {800, 600, 0, 1080, "dimensão inválida: resolução do host é zero"},
                        {800, 600, 1920, 0, "dimensão inválida: resolução do host é zero"}}) {
    auto m = Mapeamento::novo(c.vl, c.va, c.hl, c.ha, 0, 0);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().texto(), c.texto);
  }
  auto m = *Mapeamento::novo(960, 540, 1920, 1080, 0, 0);
  auto r = m.tamanho_do_viewer(0, 600);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), "dimensão inválida: área do viewer é zero");
  ASSERT_FALSE(m.geometria_do_host(1280, 0, 50, 50));
  EXPECT_EQ(m.mapear_coordenadas(480, 270), std::pair(960, 540));
  ASSERT_TRUE(m.geometria_do_host(1280, 720, 1920, 0));
  EXPECT_EQ(m.mapear_coordenadas(480, 270), std::pair(1920 + 640, 360));
}

}  // namespace
}  // namespace qor::input
