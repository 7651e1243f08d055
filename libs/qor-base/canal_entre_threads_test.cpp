/*
 * Checks the blocking forms of the channel between plain threads, and the named thread that
 * reports an exception which escaped its body. One end of the channel runs in std::async while the
 * test drives the other, and the future shows whether the blocked call returned.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "qor-base/canal.hpp"
#include "qor-base/thread_nomeada.hpp"

namespace qor {
namespace {

using namespace std::chrono_literals;

// Each blocked side must be released by the other end going away; a
// release that never comes fails the wait on the future, not a sleep.
TEST(CanalEntreThreads, recebimento_bloqueado_termina_quando_o_ultimo_remetente_sai) {
  auto [tx, rx] = criar_canal_entre_threads<int>();
  auto fim = std::async(std::launch::async, [rx = std::move(rx)]() mutable {
    std::vector<int> vistos;
    while (auto v = rx.receber_bloqueando()) vistos.push_back(*v);
    return vistos;
  });
  // The copy counts as a second sender, so moving `tx` away below must not end the reception;
  // dropping the copy must.
  auto copia = tx;
  ASSERT_EQ(tx.tentar_enviar(1), ResultadoDoEnvio::Enviado);
  ASSERT_TRUE(copia.enviar_bloqueando(2));
  { auto solto = std::move(tx); }
  EXPECT_EQ(fim.wait_for(200ms), std::future_status::timeout) << "um remetente ainda vive";
  { auto solto = std::move(copia); }
  ASSERT_EQ(fim.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(fim.get(), (std::vector<int>{1, 2}));
}

TEST(CanalEntreThreads, envio_bloqueado_espera_vaga_e_falha_quando_o_receptor_sai) {
  // With room for one message, the second send can finish only after the first is received,
  // whichever thread gets there first.
  auto [tx, rx] = criar_canal_entre_threads<int>(LimiteDeCanal{.mensagens = 1});
  ASSERT_TRUE(tx.enviar_bloqueando(1));
  auto segundo = std::async(std::launch::async, [&tx] { return tx.enviar_bloqueando(2); });
  auto primeiro = rx.receber_bloqueando();
  ASSERT_TRUE(primeiro);
  EXPECT_EQ(*primeiro, 1);
  ASSERT_EQ(segundo.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(segundo.get());
  auto terceiro = std::async(std::launch::async, [&tx] { return tx.enviar_bloqueando(3); });
  // Closing also empties the queue, but the send looks at the receiver before the room, so 3 is
  // refused instead of queued.
  rx.fechar();
  ASSERT_EQ(terceiro.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(terceiro.get());
}

TEST(CanalEntreThreads, recebimento_sem_espera_distingue_fila_vazia_de_remetentes_idos) {
  auto [tx, rx] = criar_canal_entre_threads<int>();
  EXPECT_EQ(rx.receber_sem_esperar(), std::unexpected(SemMensagem::Vazio));
  tx.tentar_enviar(7);
  { auto solto = std::move(tx); }
  // The queue is looked at before the count of senders, so 7 comes out first and `Encerrado`
  // follows.
  EXPECT_EQ(rx.receber_sem_esperar(), 7) << "o que ficou na fila ainda sai";
  EXPECT_EQ(rx.receber_sem_esperar(), std::unexpected(SemMensagem::Encerrado));
}

TEST(ThreadNomeada, leva_o_nome_e_entrega_a_excecao_escapada_no_juntar) {
  std::promise<std::string> nome;
  auto t = ThreadNomeada::iniciar("qor-um-nome-longo-demais", [&] {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    nome.set_value(buf);
    throw std::runtime_error("quebrou");
  });
  ASSERT_TRUE(t) << t.error();
  // Linux keeps 15 characters of a thread name plus the final zero, hence the cut. The promise is
  // fulfilled before the throw, so this wait ends.
  EXPECT_EQ(nome.get_future().get(), "qor-um-nome-lon");
  EXPECT_EQ(t->juntar(), "quebrou");
  EXPECT_EQ(t->juntar(), std::nullopt) << "juntar de novo não tem o que esperar";

  auto limpa = ThreadNomeada::iniciar("qor-limpa", [] {});
  ASSERT_TRUE(limpa);
  EXPECT_EQ(limpa->juntar(), std::nullopt);
}

}  // namespace
}  // namespace qor
