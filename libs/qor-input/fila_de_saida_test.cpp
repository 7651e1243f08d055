#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "qor-input/fila_de_saida.hpp"
#include "qor-input/testes/linhas_de_log.hpp"

namespace qor::input {
namespace {

using E = proto::InputEvent;
using proto::Key;

E mover(int x) { return E{E::MouseMove{x, 0}}; }
const E kTecla{E::Key{Key::KeyA, true}};
const E kRelativo{E::MouseMoveRelativo{1, 1}};
const E kClique{E::MouseButton{proto::MouseButton::Left, true}};
const E kRolagem{E::Scroll{0, 1}};
const E kTexto{E::Text{"á"}};

constexpr std::string_view kLinha = "movimentos colapsados na fila de saída";

struct Caso {
  const char* nome;
  std::size_t vagas;  // free slots of the channel
  std::vector<E> fila;
  std::vector<E> enviados;
  std::vector<E> restantes;
  std::optional<std::pair<int, int>> colapso;  // antes, depois
};

TEST(DrenarFilaDeEntrada, EnviaOQueCabeEJuntaSoMovimentosAbsolutos) {
  const std::vector<Caso> casos = {
      {"canal cheio junta as corridas", 0, {mover(1), mover(2), kTecla, mover(3), mover(4)}, {},
       {mover(2), kTecla, mover(4)}, std::pair{5, 3}},
      {"um evento fica", 0, {mover(1)}, {}, {mover(1)}, std::nullopt},
      {"dois movimentos deixam o segundo", 0, {mover(1), mover(2)}, {}, {mover(2)}, std::pair{2, 1}},
      {"cabem três de cinco", 3, {mover(1), kTecla, mover(2), mover(3), mover(4)}, {mover(1), kTecla, mover(2)},
       {mover(4)}, std::pair{2, 1}},
      {"o resto sem movimentos seguidos não muda", 0,
       {kRelativo, kRelativo, mover(1), kClique, kClique, kRolagem, kRolagem, kTecla, kTecla, kTexto, kTexto},
       {},
       {kRelativo, kRelativo, mover(1), kClique, kClique, kRolagem, kRolagem, kTecla, kTecla, kTexto, kTexto},
       std::nullopt},
      {"com espaço tudo vai, em ordem", 8, {mover(1), mover(2), kRelativo, kTexto}, {mover(1), mover(2), kRelativo, kTexto},
       {}, std::nullopt},
  };
  for (const auto& c : casos) {
    testes::LinhasDeLog log("qorbridge::entrada=debug");
    const std::size_t ja = 2;
    auto [tx, rx] = criar_canal_entre_threads<E>({.mensagens = ja + c.vagas});
    for (std::size_t i = 0; i < ja; ++i) ASSERT_EQ(tx.tentar_enviar(kRolagem), ResultadoDoEnvio::Enviado);
    std::deque<E> fila(c.fila.begin(), c.fila.end());
    drenar_fila_de_entrada(tx, fila);

    std::vector<E> recebidos;
    while (auto e = rx.tentar_receber()) recebidos.push_back(*e);
    std::vector<E> esperados(ja, kRolagem);
    esperados.insert(esperados.end(), c.enviados.begin(), c.enviados.end());
    EXPECT_EQ(recebidos, esperados) << c.nome;
    EXPECT_EQ(std::vector<E>(fila.begin(), fila.end()), c.restantes) << c.nome;
    auto linhas = log.com(kLinha);
    if (c.colapso) {
      ASSERT_EQ(linhas.size(), 1u) << c.nome;
      EXPECT_NE(linhas[0].find("DEBUG qorbridge::entrada"), std::string::npos) << linhas[0];
      EXPECT_NE(linhas[0].find(fmt::format("antes={} depois={}", c.colapso->first, c.colapso->second)),
                std::string::npos)
          << linhas[0];
    } else {
      EXPECT_TRUE(linhas.empty()) << c.nome;
    }
  }
}

TEST(DrenarFilaDeEntrada, CanalFechadoLargaAFilaEmSilencio) {
  testes::LinhasDeLog log("debug");
  auto [tx, rx] = criar_canal_entre_threads<E>({.mensagens = 256});
  rx.fechar();
  std::deque<E> fila{mover(1), mover(2), kTecla};
  drenar_fila_de_entrada(tx, fila);
  EXPECT_TRUE(fila.empty());
  EXPECT_TRUE(log.todas().empty());
}

}  // namespace
}  // namespace qor::input
