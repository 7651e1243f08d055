// Two protocol machines against each other in memory, with a fake clock.
#include "qor-transport/quic/maquina_quic.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qor::transport {
namespace {

using namespace std::chrono_literals;

// Holds its own copy of the bytes, because the span given to the write callback belongs to the
// machine that is writing.
struct Pacote {
  EnderecoSocket destino;
  std::vector<std::uint8_t> bytes;
};

// Joins a client and a server machine through plain vectors. Time moves only inside trocar and
// proximo_prazo, so a test covers minutes of protocol time without waiting.
struct ParEmMemoria {
  EnderecoSocket end_cli = *EnderecoSocket::de_texto("10.0.0.1:1000");
  EnderecoSocket end_srv = *EnderecoSocket::de_texto("10.0.0.2:2000");
  ConfigServidorQuic config_srv = *config_servidor_quic();
  ConfigClienteQuic config_cli;
  MaquinaQuic srv{config_srv, std::nullopt, end_srv};
  std::optional<MaquinaQuic> cli;
  Instante agora = 1s;
  bool rede_viva = true;

  explicit ParEmMemoria(ConfigClienteQuic c = *config_cliente_quic()) : config_cli(std::move(c)) {
    // Built from the member config_cli, since the parameter c has already been moved from by this
    // point.
    cli.emplace(std::nullopt, config_cli, end_cli);
  }

  // Delivers packets both ways until both machines are quiet.
  void trocar() {
    // Both machines write before either receives, so packets of one round cross and the replies
    // come out in the next. The round limit stops a pair that never goes quiet from hanging the
    // test.
    for (int rodada = 0; rodada < 10000; ++rodada) {
      std::vector<Pacote> de_cli, de_srv;
      cli->escrever(agora, [&](const EnderecoSocket& d, std::span<const std::uint8_t> b) {
        de_cli.push_back({d, {b.begin(), b.end()}});
      });
      srv.escrever(agora, [&](const EnderecoSocket& d, std::span<const std::uint8_t> b) {
        de_srv.push_back({d, {b.begin(), b.end()}});
      });
      if (de_cli.empty() && de_srv.empty()) return;
      // With the network down the packets are still taken out of the machines and dropped. The
      // clock stays put here, so only proximo_prazo moves time on.
      if (!rede_viva) continue;
      for (auto& p : de_cli) srv.receber_pacote(p.bytes, end_cli, agora);
      for (auto& p : de_srv) cli->receber_pacote(p.bytes, end_srv, agora);
      // Each delivered round costs 100 us, so a packet and its reply take about 200 us on the fake
      // clock.
      agora += 100us;
    }
  }

  // Moves the clock to the next deadline of either machine.
  bool proximo_prazo(Instante limite) {
    // Takes the earlier of the two deadlines. With none, or one beyond limite, it returns false
    // and leaves the clock alone, which is what ends the callers' loops.
    auto a = cli->prazo(), b = srv.prazo();
    std::optional<Instante> p = a;
    if (b && (!p || *b < *p)) p = b;
    if (!p || *p > limite) return false;
    // A deadline may already be in the past, because trocar advances the clock too; the max keeps
    // time from running backwards.
    agora = std::max(agora, *p);
    cli->ao_prazo(agora);
    srv.ao_prazo(agora);
    trocar();
    return true;
  }

  // Returns the connection even when the handshake failed, so callers check estabelecida or
  // fechada themselves.
  std::shared_ptr<ConexaoNucleo> conectar() {
    auto c = cli->conectar(end_srv, agora);
    EXPECT_TRUE(c);
    trocar();
    return *c;
  }
};

TEST(MaquinaQuic, handshake_em_memoria_com_os_certificados_dos_dois_lados) {
  ParEmMemoria par;
  auto c = par.conectar();
  ASSERT_TRUE(c->estabelecida());
  auto s = par.srv.proxima_aceita();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->estabelecida());
  auto do_srv = c->certificados_do_peer();
  auto do_cli = s->certificados_do_peer();
  ASSERT_EQ(do_srv.size(), 1u);
  ASSERT_EQ(do_cli.size(), 1u);
  EXPECT_EQ(fingerprint_do_certificado(do_srv[0]), par.config_srv.fingerprint);
  EXPECT_EQ(fingerprint_do_certificado(do_cli[0]), par.config_cli.fingerprint);
  EXPECT_NE(par.config_srv.fingerprint, par.config_cli.fingerprint);
  EXPECT_GT(c->estatisticas().pacotes_enviados, 0u);
}

TEST(MaquinaQuic, cliente_sem_certificado_e_recusado) {
  ParEmMemoria par(*config_cliente_quic_com(std::nullopt));
  auto c = par.conectar();
  EXPECT_FALSE(c->estabelecida());
  ASSERT_TRUE(c->fechada());
  EXPECT_EQ(c->motivo()->tipo, MotivoDoFechamento::Tipo::AbortadaPeloPar);
  EXPECT_FALSE(par.srv.proxima_aceita());
}

TEST(MaquinaQuic, stream_bidirecional_entrega_os_bytes_em_ordem_e_o_fim) {
  ParEmMemoria par;
  auto c = par.conectar();
  auto s = par.srv.proxima_aceita();
  auto id = c->abrir_bidi();
  ASSERT_TRUE(id);
  std::vector<std::uint8_t> dados(3'000'000);
  // The pattern repeats every 256 bytes (index 37 gives 259, stored as 3), so bytes lost or
  // swapped within a period show up in the final comparison.
  for (std::size_t i = 0; i < dados.size(); ++i) dados[i] = static_cast<std::uint8_t>(i * 7);
  std::size_t escritos = 0;
  std::vector<std::uint8_t> lidos;
  std::optional<IdStream> do_srv;
  bool fim = false;
  for (int i = 0; i < 10000 && !fim; ++i) {
    if (escritos < dados.size()) {
      // The stream takes only what its send buffer has room for, so each round offers the rest
      // from escritos on.
      auto n = c->escrever_stream(*id, std::span(dados).subspan(escritos));
      ASSERT_TRUE(n);
      escritos += *n;
      // Runs once, in the round that hands over the last byte; after that the outer condition is
      // false.
      if (escritos == dados.size()) c->finalizar_stream(*id);
    }
    par.trocar();
    if (!do_srv) do_srv = s->aceitar_bidi();
    if (do_srv) {
      std::vector<std::uint8_t> buf(100'000);
      // At most 100,000 bytes are read per round, so the 3,000,000 bytes need at least 30 rounds.
      auto r = s->ler_stream(*do_srv, buf);
      lidos.insert(lidos.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(r.lidos));
      fim = r.fim;
    }
  }
  EXPECT_TRUE(fim);
  EXPECT_EQ(lidos, dados);
  // The other direction of the same stream still works.
  std::vector<std::uint8_t> resposta{1, 2, 3};
  ASSERT_EQ(*s->escrever_stream(*do_srv, resposta), 3u);
  par.trocar();
  std::vector<std::uint8_t> buf(3);
  EXPECT_EQ(c->ler_stream(*id, buf).lidos, 3u);
  EXPECT_EQ(buf, resposta);
}

TEST(MaquinaQuic, fechar_com_codigo_e_motivo_chega_ao_outro_lado) {
  ParEmMemoria par;
  auto c = par.conectar();
  auto s = par.srv.proxima_aceita();
  c->fechar(0, "fim");
  // fechar alone tells the peer nothing; the close travels when the machine next writes.
  par.trocar();
  ASSERT_TRUE(c->fechada());
  EXPECT_EQ(c->motivo()->tipo, MotivoDoFechamento::Tipo::FechadaLocalmente);
  ASSERT_TRUE(s->fechada());
  EXPECT_EQ(s->motivo()->tipo, MotivoDoFechamento::Tipo::FechadaPeloPar);
  EXPECT_EQ(s->motivo()->codigo, 0u);
  EXPECT_EQ(s->motivo()->razao, "fim");
  EXPECT_EQ(s->motivo()->texto(), "fechada pelo outro lado: código 0, motivo \"fim\"");
  // Both forget the connection once the closing period is over.
  while (par.proximo_prazo(par.agora + 10s)) {
  }
  // The test still holds c and s, so this counts what the machines keep, not whether the objects
  // are alive.
  EXPECT_EQ(par.srv.conexoes(), 0u);
  EXPECT_EQ(par.cli->conexoes(), 0u);
}

TEST(MaquinaQuic, conexao_ociosa_fecha_aos_60_segundos_quando_o_caminho_some) {
  ParEmMemoria par;
  auto c = par.conectar();
  auto s = par.srv.proxima_aceita();
  auto inicio = par.agora;
  // While the path lives, the keep-alive holds the connection well past 60 s.
  while (par.proximo_prazo(inicio + 90s)) {
  }
  // The loop stops at the last deadline within 90 s, so the clock must have come close to that
  // limit.
  EXPECT_GE(par.agora, inicio + 88s);
  EXPECT_FALSE(c->fechada());
  par.rede_viva = false;
  auto corte = par.agora;
  while (!c->fechada() || !s->fechada()) ASSERT_TRUE(par.proximo_prazo(corte + 120s));
  EXPECT_EQ(c->motivo()->tipo, MotivoDoFechamento::Tipo::TempoEsgotado);
  EXPECT_EQ(s->motivo()->tipo, MotivoDoFechamento::Tipo::TempoEsgotado);
  // The lower bound is a little under 60 s because the last packet may have arrived before the
  // cut.
  EXPECT_GE(par.agora - corte, 59s);
  // The timer restarts with the first keep-alive sent after the last packet received.
  EXPECT_LE(par.agora - corte, 63s);
}

TEST(MaquinaQuic, datagramas_grandes_demais_sao_recusados_na_hora_e_a_fila_tem_teto) {
  ParEmMemoria par;
  auto c = par.conectar();
  auto s = par.srv.proxima_aceita();
  auto max = c->max_datagrama();
  ASSERT_GT(max, 1000u);
  EXPECT_EQ(c->enviar_datagrama(std::vector<std::uint8_t>(max + 1)).error(), ErroDeDatagrama::GrandeDemais);
  // The refused datagram took no room in the queue.
  EXPECT_EQ(c->espaco_livre_datagramas(), 262144u);
  ASSERT_TRUE(c->enviar_datagrama(std::vector<std::uint8_t>(max, 0xab)));
  // Only payload bytes count against the limit, with no overhead per datagram.
  EXPECT_EQ(c->espaco_livre_datagramas(), 262144u - max);
  std::size_t enfileirados = 1;
  while (c->enviar_datagrama(std::vector<std::uint8_t>(max, 0xab))) ++enfileirados;
  EXPECT_EQ(c->enviar_datagrama(std::vector<std::uint8_t>(max)).error(), ErroDeDatagrama::FilaCheia);
  // The division rounds down: with a max of 1200, 218 datagrams fill 261,600 bytes and the 544
  // left cannot take another.
  EXPECT_EQ(enfileirados, 262144u / max);
  par.trocar();
  // One exchange may not empty the queue, so deadlines are run until all the room is back, 200 at
  // most.
  for (int i = 0; i < 200 && c->espaco_livre_datagramas() < 262144u; ++i) par.proximo_prazo(par.agora + 1s);
  EXPECT_EQ(c->espaco_livre_datagramas(), 262144u);
  std::size_t recebidos = 0;
  while (auto d = s->receber_datagrama()) {
    EXPECT_EQ(d->size(), max);
    ++recebidos;
  }
  // The server is read only now, so its receive queue had to hold the whole burst.
  EXPECT_EQ(recebidos, enfileirados);
  EXPECT_EQ(c->datagramas_em_voo(), 0u);
}

}  // namespace
}  // namespace qor::transport

namespace qor::transport {
namespace {

TEST(MaquinaQuic, abortar_um_stream_chega_com_o_codigo_e_parar_a_leitura_encerra_a_escrita_do_outro) {
  ParEmMemoria par;
  auto c = par.conectar();
  auto s = par.srv.proxima_aceita();
  auto a = *c->abrir_bidi(), b = *c->abrir_uni();
  std::vector<std::uint8_t> algo{1, 2, 3};
  // A QUIC peer learns of a stream from its first frame, so both need data before the server can
  // accept them.
  ASSERT_TRUE(c->escrever_stream(a, algo));
  ASSERT_TRUE(c->escrever_stream(b, algo));
  par.trocar();
  auto sa = s->aceitar_bidi(), sb = s->aceitar_uni();
  ASSERT_TRUE(sa && sb);
  EXPECT_EQ(*sa, a);
  EXPECT_EQ(*sb, b);

  c->resetar_stream(a, 7);
  par.trocar();
  std::vector<std::uint8_t> buf(16);
  auto r = s->ler_stream(*sa, buf);
  // Data that came before the reset may or may not be read first.
  if (!r.resetado) r = s->ler_stream(*sa, buf);
  EXPECT_EQ(r.resetado, std::optional<std::uint64_t>(7));

  // The client opened b as one-way, so the server can only ask it to stop; the request must cross
  // before the client's write fails.
  s->parar_leitura(*sb, 9);
  par.trocar();
  EXPECT_FALSE(c->escrever_stream(b, algo));
}

}  // namespace
}  // namespace qor::transport
